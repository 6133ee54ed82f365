pragma Singleton
import QtQuick

// Symbol names used by the views, mapped to the bundled icons in icons/. Icons are drawn in
// currentColor; source() asks the "icons" image provider to render one in a given colour
// and pixel size.
QtObject {
    id: root

    readonly property var files: ({
            "arrow.right": "arrow-right",
            "arrow.up.right.square": "arrow-up-right-square",
            "bolt.fill": "bolt-fill",
            "checkmark.circle": "checkmark-circle",
            "checkmark.circle.fill": "checkmark-circle-fill",
            "chevron.down": "chevron-down",
            "chevron.up": "chevron-up",
            "envelope.fill": "envelope-fill",
            "exclamationmark.triangle.fill": "exclamationmark-triangle-fill",
            "icloud.fill": "icloud-fill",
            "key.fill": "key-fill",
            "lightbulb.fill": "lightbulb-fill",
            "lock.shield.fill": "lock-shield-fill",
            "network": "network",
            "person.badge.key.fill": "person-badge-key-fill",
            "server.rack": "server-rack",
            "xmark.circle.fill": "xmark-circle-fill"
        })

    function source(name: string, tint: color, pixels: int): string {
        const file = root.files[name];
        if (file === undefined)
            return "";
        return "image://icons/" + file + "/" + String(tint).substring(1) + "/" + pixels;
    }
}
