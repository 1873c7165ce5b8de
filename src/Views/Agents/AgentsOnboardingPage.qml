import QtQuick
import QtQuick.Controls
import Ombrix.Components

// The Agents tab before its dashboard has been opened once: what it is, its
// set-up with progress and failures, and the hand-over to the dashboard.
Flickable {
    id: page
    property var model
    readonly property string state_: model ? model.state : ""
    contentWidth: width
    contentHeight: Math.max(540, stack.implicitHeight + 96)
    clip: true
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    component Detail: Column {
        property string title
        property string detail
        width: stack.width
        spacing: 6
        Text {
            width: parent.width
            textFormat: Text.PlainText
            text: parent.title
            font.family: "Figtree"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: parent.detail
            font.family: "Figtree"
            font.pixelSize: 13
            color: Theme.textSecondary
        }
    }

    Column {
        id: stack
        objectName: "agentsOnboarding"
        width: Math.min(520, page.width - 96)
        x: Math.max(48, (page.width - width) / 2)
        y: Math.max(48, (page.contentHeight - implicitHeight) / 2)
        spacing: 24

        SymbolImage {
            name: "brain.head.profile"
            size: 48
            color: Theme.accent
        }
        Text {
            objectName: "agentsOnboardingTitle"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: page.state_ === "unconfigured" ? qsTr("Agents") : page.model ? page.model.onboardingTitle : ""
            font.family: "Figtree"
            font.pixelSize: 28
            font.weight: Font.DemiBold
            color: Theme.textPrimary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: qsTr("A timeline of your Codex and Claude Code sessions, right here in Ombrix.")
            font.family: "Figtree"
            font.pixelSize: 17
            color: Theme.textSecondary
        }

        // Introduction
        Detail {
            visible: page.state_ === "introduction"
            title: qsTr("Working or waiting")
            detail: qsTr("See when your agents are running and when they need your input.")
        }
        Detail {
            visible: page.state_ === "introduction"
            title: qsTr("Your day, across projects")
            detail: qsTr("Review sessions, token usage, and estimated API cost.")
        }
        Detail {
            visible: page.state_ === "introduction"
            title: qsTr("From logs on this computer")
            detail: qsTr("Agents reads existing Codex and Claude Code session logs and processes them locally. No API key is needed.")
        }
        Text {
            objectName: "agentsDownloadNote"
            visible: page.state_ === "introduction" || page.state_ === "unconfigured"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: page.model ? page.model.downloadNote : ""
            font.family: "Figtree"
            font.pixelSize: 12
            color: Theme.textSecondary
        }
        Button {
            objectName: "agentsSetUp"
            visible: page.state_ === "introduction"
            text: qsTr("Set up Agents")
            highlighted: true
            Accessible.name: text
            Accessible.onPressAction: page.model.setUp()
            onClicked: page.model.setUp()
        }

        // Failed
        Text {
            visible: page.state_ === "failed"
            textFormat: Text.PlainText
            text: qsTr("We couldn’t start Agents")
            font.family: "Figtree"
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: Theme.textPrimary
        }
        TextEdit {
            objectName: "agentsOnboardingError"
            visible: page.state_ === "failed"
            width: parent.width
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            text: page.model && page.model.host ? page.model.host.error : ""
            font.family: "Figtree"
            font.pixelSize: 12
            color: Theme.textPrimary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            visible: page.state_ === "failed"
            spacing: 16
            Button {
                objectName: "agentsOnboardingRetry"
                text: qsTr("Try again")
                highlighted: true
                Accessible.name: text
                Accessible.onPressAction: page.model.tryAgain()
                onClicked: page.model.tryAgain()
            }
            AgentsLink { model: page.model }
        }
        Text {
            visible: page.state_ === "failed"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: qsTr("After installing Node.js, return here and try again.")
            font.family: "Figtree"
            font.pixelSize: 13
            color: Theme.textSecondary
        }

        // Ready
        Detail {
            visible: page.state_ === "ready"
            title: qsTr("Start with today")
            detail: qsTr("Open the dashboard to explore your activity. Choose an earlier date to review past sessions.")
        }
        Detail {
            visible: page.state_ === "ready"
            title: qsTr("Don’t see any activity?")
            detail: qsTr("Run a task in Codex or Claude Code on this computer, then return to Agents. Initial processing can take a little time.")
        }
        Button {
            objectName: "agentsOpen"
            visible: page.state_ === "ready"
            text: qsTr("Open Agents")
            highlighted: true
            Accessible.name: text
            Accessible.onPressAction: page.model.openAgents()
            onClicked: page.model.openAgents()
        }

        // Preparing
        Row {
            visible: page.state_ === "preparing"
            spacing: 12
            BusyIndicator {
                running: parent.visible
                width: 24
                height: 24
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Preparing your local dashboard…")
                font.family: "Figtree"
                font.pixelSize: 13
                color: Theme.textPrimary
            }
        }
        Text {
            visible: page.state_ === "preparing"
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: qsTr("The first launch downloads Tracemill. You can switch tabs while setup finishes.")
            font.family: "Figtree"
            font.pixelSize: 13
            color: Theme.textSecondary
        }
    }
}
