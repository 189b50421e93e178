import QtQuick
import Sonavi

// Stands in for a screen that is not built yet: its tab's title.
Item {
    id: page
    objectName: "placeholderPage"
    property string title

    DesktopPageContent {
        anchors.fill: parent
        maxWidth: 700

        AppText {
            objectName: "placeholderTitle"
            x: 24
            y: 32
            text: page.title
            textStyle: AppTextStyles.h1
        }
    }
}
