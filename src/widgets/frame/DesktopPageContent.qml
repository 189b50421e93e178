import QtQuick

// Every screen's readable column: `maxWidth` wide and centred when there is
// more room, else as wide as the space at the left.
Item {
    id: pageContent
    property real maxWidth: 700
    default property alias content: column.data

    Item {
        id: column
        objectName: "pageContentColumn"
        width: Math.min(pageContent.width, pageContent.maxWidth)
        height: pageContent.height
        x: pageContent.width > pageContent.maxWidth ? (pageContent.width - width) / 2 : 0
    }
}
