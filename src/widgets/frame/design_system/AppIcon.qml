import QtQuick
import Sonavi

// A Material icon by name, outlined or filled. Without the icon faces a
// plain rounded square of the same size and colour stands in.
Item {
    id: icon
    property string name
    property bool filled: false
    property real size: 24
    property color color: AppTheme.textSecondary

    implicitWidth: size
    implicitHeight: size

    Text {
        anchors.centerIn: parent
        visible: AppTheme.iconFontAvailable
        text: AppTheme.iconGlyph(icon.name)
        font.family: icon.filled ? AppTheme.iconFamilyFilled : AppTheme.iconFamilyOutlined
        font.pixelSize: icon.size
        color: icon.color
    }
    Rectangle {
        anchors.centerIn: parent
        visible: !AppTheme.iconFontAvailable
        width: icon.size * 0.7
        height: width
        radius: width * 0.25
        color: icon.filled ? icon.color : "transparent"
        border.color: icon.color
        border.width: Math.max(1.5, icon.size / 12)
    }
}
