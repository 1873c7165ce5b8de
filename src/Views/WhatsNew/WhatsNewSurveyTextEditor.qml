import QtQuick
import QtQuick.Controls

// A multi-line plain-text editor for the release-notes sheet, always drawn
// light: the text in black, and a grey placeholder at the insets while it is
// empty. `text` follows every keystroke; setting it from outside replaces the
// editor's text only when the two differ, so the cursor stays put otherwise.
Item {
    id: editor
    property string text
    property string placeholder
    property bool isEditable: true
    property real fontSize: 14
    property size textInsets: Qt.size(14, 12)
    property alias accessibleName: area.accessibleName
    implicitHeight: Math.max(78, area.implicitHeight)

    onTextChanged: if (area.text !== text) area.text = text

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: area.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        TextArea.flickable: TextArea {
            id: area
            property string accessibleName: editor.placeholder
            text: editor.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            readOnly: !editor.isEditable
            selectByMouse: true
            font.family: "Figtree"
            font.pixelSize: editor.fontSize
            color: Qt.rgba(0, 0, 0, 0.82)
            selectionColor: Qt.rgba(0.2, 0.45, 0.95, 0.35)
            selectedTextColor: Qt.rgba(0, 0, 0, 0.9)
            leftPadding: editor.textInsets.width
            rightPadding: editor.textInsets.width
            topPadding: editor.textInsets.height
            bottomPadding: editor.textInsets.height
            background: null
            placeholderText: ""
            Accessible.role: Accessible.EditableText
            Accessible.name: accessibleName
            onTextChanged: if (editor.text !== text) editor.text = text
        }
    }
    Text {
        x: editor.textInsets.width
        y: editor.textInsets.height
        width: editor.width - 2 * editor.textInsets.width
        visible: area.text.length === 0
        textFormat: Text.PlainText
        text: editor.placeholder
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.family: "Figtree"
        font.pixelSize: editor.fontSize
        color: Qt.rgba(0, 0, 0, 0.35)
        Accessible.ignored: true
    }
}
