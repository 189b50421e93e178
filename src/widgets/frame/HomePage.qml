import QtQuick
import Sonavi

// The home of the window: the desktop frame with the five tabs.
Item {
    objectName: "homePage"

    DesktopScaffold {
        anchors.fill: parent
        scaffoldState: desktopScaffold
    }
}
