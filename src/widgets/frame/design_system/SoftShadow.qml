import QtQuick

// A soft drop shadow behind a rounded shape: `blur` wide, moved `offsetY`
// down, in `color` at `strength` opacity. Layers of growing rounded
// rectangles with small opacities approximate the blur.
Item {
    id: shadow
    property real radius: 0
    property color color: "black"
    property real strength: 0.15
    property real offsetY: 0
    property real blur: 4
    readonly property int layers: Math.max(2, Math.min(8, Math.round(blur)))

    Repeater {
        model: shadow.layers
        Rectangle {
            readonly property real grow: -shadow.blur / 2 + (index + 0.5) * shadow.blur / shadow.layers
            x: -grow
            y: shadow.offsetY - grow
            width: shadow.width + 2 * grow
            height: shadow.height + 2 * grow
            radius: Math.max(0, Math.min(shadow.radius + grow, height / 2))
            color: shadow.color
            opacity: shadow.strength / shadow.layers * 1.6
        }
    }
}
