import QtQuick

// What the Daily views show before a page model is handed to them: the
// locked intro with nothing counted, and actions that do nothing.
QtObject {
    property bool showsUnlockedContent: false
    property bool accessKnown: true
    property string accessStep: "intro"
    property string betaNotice: ""
    property string progressText: ""
    property bool canRequestAccess: false
    property string notificationMessage: ""
    property string notificationButtonTitle: ""
    property bool notificationButtonsDisabled: true
    property int confettiTrigger: 0
    property bool accessRequestGranted: false
    property var providerRows: []
    property bool canContinue: false
    property bool canRegenerate: false
    property string providerTooltip: ""
    property string dateTitle: ""
    property bool canGoForward: false
    property string workflowTitle: ""
    property var workflow: null
    property string saveFailureText: ""
    property string standupHeading: ""
    property string highlightsTitle: ""
    property string tasksTitle: ""
    property string blockersTitle: ""
    property string blockersBody: ""
    property string draftBlockersTitle: ""
    property var highlightsModel: null
    property var tasksModel: null
    property var highlights: []
    property var tasks: []
    property string copyLabel: ""
    property string copyAccessibleName: ""
    property string regenerateLabel: ""
    function pageShown() {}
    function pageHidden() {}
    function refreshAccessProgress() {}
    function startAccessFlow() {}
    function requestAccess() {}
    function triggerConfetti() {}
    function handleNotificationAction() {}
    function recheckNotifications() {}
    function finishProviderOnboarding() {}
    function selectProvider(raw) {}
    function shiftDate(days) {}
    function regenerate() {}
    function copyStandup() { return "" }
    function setBulletText(section, id, text) {}
    function insertBulletAfter(section, id) { return "" }
    function backspaceInBullet(section, id, modifiers) { return false }
    function moveBullet(section, id, targetId) { return false }
    function moveBulletToEnd(section, id) { return false }
    function setBlockersBody(text) {}
    function setBlockersTitle(text) {}
    function bulletCardStyle(section) { return ({}) }
    function showsScrollIndicator(rowCount) { return false }
}
