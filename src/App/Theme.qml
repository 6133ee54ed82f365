pragma Singleton
import QtQuick

// Fonts, semantic colours, spacing and radii of every view. Light or dark follows the system
// palette's window colour.
QtObject {
    id: root

    readonly property SystemPalette system: SystemPalette {
        colorGroup: SystemPalette.Active
    }
    readonly property bool dark: system.window.hslLightness < 0.5

    // Text styles: family and pixel sizes.
    readonly property string fontFamily: "Inter"
    readonly property int largeTitle: 24
    readonly property int title1: 20
    readonly property int title2: 17
    readonly property int title3: 15
    readonly property int headline: 13
    readonly property int callout: 14
    readonly property int body: 13
    readonly property int footnote: 12
    readonly property int subheadline: 11
    readonly property int caption: 10

    // Semantic colours.
    readonly property color label: dark ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85)
    readonly property color secondaryLabel: dark ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
    readonly property color tertiaryLabel: dark ? Qt.rgba(1, 1, 1, 0.25) : Qt.rgba(0, 0, 0, 0.26)
    readonly property color quaternaryLabel: dark ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(0, 0, 0, 0.2)
    readonly property color accent: dark ? "#0a84ff" : "#007aff"
    readonly property color textOnAccent: "#ffffff"
    readonly property color green: dark ? "#32d74b" : "#28cd41"
    readonly property color red: dark ? "#ff453a" : "#ff3b30"
    readonly property color orange: dark ? "#ff9f0a" : "#ff9500"
    readonly property color blue: dark ? "#0a84ff" : "#007aff"
    readonly property color teal: dark ? "#40c8e0" : "#30b0c7"
    readonly property color indigo: dark ? "#5e5ce6" : "#5856d6"
    readonly property color gray: dark ? "#98989d" : "#8e8e93"
    readonly property color purple: dark ? "#bf5af2" : "#af52de"
    readonly property color windowBackground: dark ? "#323232" : "#ececec"
    readonly property color controlBackground: dark ? "#1e1e1e" : "#ffffff"
    readonly property color textBackground: dark ? "#1e1e1e" : "#ffffff"
    readonly property color separator: dark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.12)
    readonly property color border: dark ? Qt.rgba(1, 1, 1, 0.2) : Qt.rgba(0, 0, 0, 0.2)

    // A card at rest on the list screens.
    readonly property color cardFill: withAlpha(label, 0.025)

    function withAlpha(base: color, alpha: real): color {
        return Qt.rgba(base.r, base.g, base.b, alpha);
    }

    // Hover changes ease out quickly (milliseconds).
    readonly property int quickEaseOut: 150
    // Cards unfold and fold in and out (milliseconds).
    readonly property int standardEaseInOut: 200

    // Spacing and radii.
    readonly property int spacing: 16
    readonly property int radius: 8
    readonly property int controlRadius: 6
    readonly property int controlHeight: 26
}
