import QtQuick
import Ombrix.Components

// The Providers tab, over the providers model.
SettingsPlaceholderTab {
    property var viewModel: null
    title: qsTr("Providers")
}
