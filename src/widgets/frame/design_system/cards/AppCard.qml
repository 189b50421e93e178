import QtQuick
import Sonavi

// The bordered card. With `clickable` it casts a shadow, lifts under the
// pointer and emits tapped(); without, it is a plain surface.
Item {
    id: card
    default property alias content: inner.data
    property real padding: 16
    property color color: AppTheme.surface
    property bool clickable: false
    property bool isHighlighted: false
    property bool isHovered: false
    signal tapped()

    implicitWidth: inner.childrenRect.width + 2 * padding
    implicitHeight: inner.childrenRect.height + 2 * padding

    onClickableChanged: if (!clickable) isHovered = false

    // Below the content, so that controls inside the card keep their clicks.
    MouseArea {
        objectName: "cardMouseArea"
        anchors.fill: parent
        enabled: card.clickable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onEntered: card.isHovered = true
        onExited: card.isHovered = false
        onClicked: card.tapped()
    }

    Item {
        id: face
        width: card.width
        height: card.height
        y: card.clickable && card.isHovered ? -1 : 0
        Behavior on y { NumberAnimation { duration: 200 } }

        SoftShadow {
            anchors.fill: parent
            visible: card.clickable
            radius: 12
            strength: 0.10
            offsetY: 2
            blur: 8
        }
        SoftShadow {
            anchors.fill: parent
            visible: card.clickable
            opacity: card.isHovered ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 200 } }
            radius: 12
            strength: 0.15
            offsetY: 4
            blur: 16
        }
        Rectangle {
            objectName: "cardBackground"
            anchors.fill: parent
            radius: 12
            color: card.color
            border.width: card.isHighlighted ? 2 : 1
            border.color: card.isHighlighted ? AppTheme.primary : AppTheme.border
            Behavior on color { ColorAnimation { duration: 200 } }
            Behavior on border.color { ColorAnimation { duration: 200 } }
        }
        Item {
            id: inner
            anchors.fill: parent
            anchors.margins: card.padding
        }
    }

}
