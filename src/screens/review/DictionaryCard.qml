import QtQuick
import Sonavi

// One dictionary entry on a light grey panel with a thin border. `card`
// holds the blocks composed in C++ (DictionaryCardModel); a block whose
// text or list is empty is left out.
Rectangle {
    id: dictionaryCard
    objectName: "dictionaryCard"
    property var card: ({})
    readonly property var forms: card.forms || []
    readonly property int collins: card.collins || 0

    implicitHeight: blocks.implicitHeight + 32
    radius: 12
    color: "#F7F7F7"
    border.color: AppTheme.border
    border.width: 1

    Column {
        id: blocks
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10

        Flow {
            width: parent.width
            spacing: 8
            AppText {
                objectName: "dictionaryWord"
                text: dictionaryCard.card.word || ""
                textStyle: AppTextStyles.h2
            }
            AppText {
                objectName: "dictionaryPhonetic"
                visible: text !== ""
                height: parent.children[0].height
                verticalAlignment: Text.AlignVCenter
                text: dictionaryCard.card.phonetic || ""
                textStyle: AppTextStyles.bodySmall
            }
        }
        AppText {
            objectName: "dictionaryTranslation"
            visible: text !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: dictionaryCard.card.translation || ""
            textStyle: AppTextStyles.bodyMedium
        }
        Flow {
            objectName: "dictionaryForms"
            visible: dictionaryCard.forms.length > 0
            width: parent.width
            spacing: 12
            Repeater {
                model: dictionaryCard.forms
                delegate: AppText {
                    required property string modelData
                    text: modelData
                    textStyle: AppTextStyles.bodySmall
                }
            }
        }
        AppText {
            objectName: "dictionaryDefinition"
            visible: text !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: dictionaryCard.card.definition || ""
            textStyle: AppTextStyles.bodySmall
        }
        AppText {
            objectName: "dictionaryTags"
            visible: text !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: dictionaryCard.card.tags || ""
            textStyle: AppTextStyles.caption
        }
        Row {
            objectName: "dictionaryCollins"
            visible: dictionaryCard.collins > 0
            spacing: 2
            Repeater {
                model: 5
                delegate: AppIcon {
                    required property int index
                    name: index < dictionaryCard.collins ? "star" : "star_border"
                    filled: index < dictionaryCard.collins
                    size: 16
                    color: "#FFB300"
                }
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 4
                text: "Collins"
                textStyle: AppTextStyles.caption.withColor("#FFB300")
            }
        }
        Row {
            objectName: "dictionaryOxford"
            visible: dictionaryCard.card.oxford === true
            spacing: 4
            AppIcon { name: "apartment"; size: 16; color: "#1CB0F6" }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                text: "Oxford 3000"
                textStyle: AppTextStyles.caption.withColor("#1CB0F6")
            }
        }
        AppText {
            objectName: "dictionaryFrequency"
            visible: text !== ""
            text: dictionaryCard.card.frequency || ""
            textStyle: AppTextStyles.caption
        }
    }
}
