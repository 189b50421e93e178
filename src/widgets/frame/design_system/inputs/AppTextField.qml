import QtQuick
import QtQuick.Templates as T
import Sonavi

// The theme's text input: filled white, corner radius 12, a 2-wide border
// (grey, green when focused, red on error) and a label that floats above
// the text once there is text or focus.
T.TextField {
    id: field
    property string label
    property bool hasError: false
    readonly property bool floating: activeFocus || text.length > 0
    readonly property color borderColor: hasError ? AppTheme.error : activeFocus ? AppTheme.primary : AppTheme.border

    leftPadding: 16
    rightPadding: 16
    topPadding: label !== "" ? 26 : 18
    bottomPadding: label !== "" ? 10 : 18
    implicitWidth: 280
    implicitHeight: contentHeight + topPadding + bottomPadding
    font: AppTextStyles.bodyMedium.font
    color: AppTheme.textPrimary
    placeholderTextColor: AppTheme.textMuted
    selectionColor: AppTheme.primaryLight
    selectedTextColor: AppTheme.textPrimary
    verticalAlignment: TextInput.AlignVCenter

    background: Rectangle {
        objectName: "textFieldBackground"
        radius: AppTheme.inputRadius
        color: AppTheme.surface
        border.width: 2
        border.color: field.borderColor
        Behavior on border.color { ColorAnimation { duration: 100 } }

        AppText {
            objectName: "textFieldLabel"
            visible: field.label !== ""
            x: field.leftPadding  // after a leading icon when the field has one
            y: field.floating ? 7 : (parent.height - height) / 2
            text: field.label
            textStyle: field.floating ? AppTextStyles.caption.withColor(field.borderColor === AppTheme.border ? AppTheme.textSecondary : field.borderColor)
                                      : AppTextStyles.bodySecondary
            Behavior on y { NumberAnimation { duration: 100 } }
        }
    }
}
