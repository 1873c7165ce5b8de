import QtQuick
import Ombrix.Components

// Tells a screen reader the verdict of a connection test as it comes, passed
// or failed, in the words the test's view shows for it, while the keyboard
// stays on the test button: Gemini's key test, a local or compatible
// server's test and a command-line agent's. Of no size: a column lays
// nothing out for it.
Item {
    id: root
    // The test (GeminiConnectionTest, EndpointConnectionTest or AgentConnectionTest).
    property QtObject test
    width: 0
    height: 0

    ScreenReaderNotice {
        id: notice
        objectName: "verdictNotice"
    }
    Connections {
        target: root.test
        function onTestCompleted() { notice.tell(root.test.verdict) }
    }
}
