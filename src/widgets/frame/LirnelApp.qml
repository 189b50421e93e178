import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Sonavi

// The window: title, the light theme for the standard controls, the home
// page with the desktop frame, and the layer where dialogs and snack bars show.
ApplicationWindow {
    id: root
    objectName: "lirnelApp"
    visible: true
    width: 1200
    height: 800
    minimumWidth: 720
    minimumHeight: 640
    title: "Sonavi"
    color: AppTheme.background
    locale: Qt.locale("en_US")
    font: AppTextStyles.bodyMedium.font

    Material.theme: Material.Light
    Material.primary: AppTheme.primary
    Material.accent: AppTheme.primary
    Material.background: AppTheme.surface
    Material.foreground: AppTheme.textPrimary

    HomePage {
        anchors.fill: parent
    }

    DialogLayer {
        objectName: "dialogLayer"
        anchors.fill: parent
        host: dialogHost
    }
}
