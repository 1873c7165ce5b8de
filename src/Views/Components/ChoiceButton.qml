import QtQuick
import QtQuick.Templates as T

// One answer of several, drawn as its view draws it (a chip, a card, a row),
// that a screen reader reads as a radio button: checked while it is the
// chosen answer (`chosen`). A click, or a screen reader's press or toggle,
// emits `picked`, whose handler makes it the chosen answer; the check
// follows `chosen` again from then on.
T.RadioButton {
    id: choice
    property bool chosen
    signal picked()
    indicator: null
    autoExclusive: false
    checked: chosen
    Accessible.name: text

    function pick() {
        checked = Qt.binding(() => choice.chosen)
        picked()
    }
    onClicked: pick()
    Accessible.onPressAction: pick()
    Accessible.onToggleAction: pick()
}
