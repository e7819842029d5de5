import QtQuick
import QtQuick.Shapes
import Vexa

// A line icon drawn from path data on a 24-unit grid, so it needs no icon
// font and stays sharp at any size.
Item {
    id: icon

    property string name
    property color color: Theme.text
    property real size: 24

    readonly property var shapes: ({
        "lock": { stroke: "M8 10V7a4 4 0 0 1 8 0v3", fill: "M6.5 10h11a2 2 0 0 1 2 2v7a2 2 0 0 1 -2 2h-11a2 2 0 0 1 -2 -2v-7a2 2 0 0 1 2 -2z" },
        "lock-outline": { stroke: "M8 10V7a4 4 0 0 1 8 0v3M6.5 10h11a2 2 0 0 1 2 2v7a2 2 0 0 1 -2 2h-11a2 2 0 0 1 -2 -2v-7a2 2 0 0 1 2 -2zM12 14.5v2", fill: "" },
        "lock-open": { stroke: "M8 10V7a4 4 0 0 1 7.8 -1.3", fill: "M6.5 10h11a2 2 0 0 1 2 2v7a2 2 0 0 1 -2 2h-11a2 2 0 0 1 -2 -2v-7a2 2 0 0 1 2 -2z" },
        "shield": { stroke: "", fill: "M12 2l8 3v6c0 5 -3.4 9.3 -8 11c-4.6 -1.7 -8 -6 -8 -11v-6z" },
        "shield-outline": { stroke: "M12 2.8l7.2 2.7v5.5c0 4.6 -3 8.4 -7.2 10c-4.2 -1.6 -7.2 -5.4 -7.2 -10v-5.5z", fill: "" },
        "check-circle": { stroke: "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0M8 12.5l2.7 2.7l5.3 -5.7", fill: "" },
        "block": { stroke: "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0M5.6 18.4l12.8 -12.8", fill: "" },
        "eye": { stroke: "M2 12c2.5 -4.5 6 -7 10 -7s7.5 2.5 10 7c-2.5 4.5 -6 7 -10 7s-7.5 -2.5 -10 -7z", fill: "M9 12a3 3 0 1 0 6 0a3 3 0 1 0 -6 0z" },
        "eye-off": { stroke: "M2 12c2.5 -4.5 6 -7 10 -7s7.5 2.5 10 7c-2.5 4.5 -6 7 -10 7s-7.5 -2.5 -10 -7zM4 4l16 16", fill: "M9 12a3 3 0 1 0 6 0a3 3 0 1 0 -6 0z" },
        "play-circle": { stroke: "M3 12a9 9 0 1 0 18 0a9 9 0 1 0 -18 0", fill: "M10 8.3v7.4l6 -3.7z" },
        "family": { stroke: "M3.5 20v-4.5a3.5 3.5 0 0 1 7 0v4.5M13.5 20v-4.5a3.5 3.5 0 0 1 7 0v4.5M10 21v-1.5a2 2 0 0 1 4 0v1.5", fill: "M4.5 7a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0 -5 0zM14.5 7a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0 -5 0zM10.4 15a1.6 1.6 0 1 0 3.2 0a1.6 1.6 0 1 0 -3.2 0z" },
        "key": { stroke: "M3 12a4 4 0 1 0 8 0a4 4 0 1 0 -8 0M11 12h10v3.5M17 12v3", fill: "" },
        "backspace": { stroke: "M9 5h11a1 1 0 0 1 1 1v12a1 1 0 0 1 -1 1h-11l-6 -7zM12 9l6 6M18 9l-6 6", fill: "" },
        "clear": { stroke: "M6 6l12 12M18 6l-12 12", fill: "" },
        "search": { stroke: "M4 10.5a6.5 6.5 0 1 0 13 0a6.5 6.5 0 1 0 -13 0M15.5 15.5l5 5", fill: "" },
        "refresh": { stroke: "M20 12a8 8 0 1 1 -2.4 -5.7", fill: "M21 3.5v6.5h-6.5z" },
        "update": { stroke: "M12 3v12M7 10l5 5l5 -5M5 20h14", fill: "" },
        "heart-outline": { stroke: "M12 20s-8 -5 -8 -11a4.5 4.5 0 0 1 8 -2.8a4.5 4.5 0 0 1 8 2.8c0 6 -8 11 -8 11z", fill: "" }
    })
    readonly property var shape: shapes[name] || { stroke: "", fill: "" }

    implicitWidth: size
    implicitHeight: size

    Shape {
        width: 24
        height: 24
        anchors.centerIn: parent
        scale: icon.size / 24
        antialiasing: true

        ShapePath {
            strokeColor: icon.shape.stroke.length > 0 ? icon.color : "transparent"
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathSvg { path: icon.shape.stroke.length > 0 ? icon.shape.stroke : "M0 0" }
        }

        ShapePath {
            strokeColor: "transparent"
            fillColor: icon.shape.fill.length > 0 ? icon.color : "transparent"
            PathSvg { path: icon.shape.fill.length > 0 ? icon.shape.fill : "M0 0" }
        }
    }
}
