import QtQuick
import Sonavi

// Text in one of the named styles; a screen that changes a single property
// derives the style: AppTextStyles.bodyMedium.withSize(24).
Text {
    property textStyle textStyle: AppTextStyles.bodyMedium
    font: textStyle.font
    color: textStyle.color
    textFormat: Text.PlainText
}
