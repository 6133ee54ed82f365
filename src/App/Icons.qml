pragma Singleton
import QtQuick

// Symbol names used by the views, mapped to the bundled icons in icons/. Icons are drawn in
// currentColor; source() asks the "icons" image provider to render one in a given colour
// and pixel size.
QtObject {
    id: root

    readonly property var files: ({
            "arrow.clockwise": "arrow-clockwise",
            "arrow.down.circle.fill": "arrow-down-circle-fill",
            "arrow.left.arrow.right": "arrow-left-arrow-right",
            "arrow.right": "arrow-right",
            "arrow.triangle.2.circlepath": "arrow-triangle-2-circlepath",
            "arrow.up.arrow.down": "arrow-up-arrow-down",
            "arrow.up.circle.fill": "arrow-up-circle-fill",
            "arrow.up.right": "arrow-up-right",
            "arrow.up.right.square": "arrow-up-right-square",
            "arrow.uturn.backward.circle.fill": "arrow-uturn-backward-circle-fill",
            "bell": "bell",
            "bell.badge": "bell-badge",
            "bell.fill": "bell-fill",
            "bolt.fill": "bolt-fill",
            "brain": "brain",
            "brain.head.profile": "brain-head-profile",
            "bubble.left.and.bubble.right": "bubble-left-and-bubble-right",
            "calendar": "calendar",
            "calendar.badge.clock": "calendar-badge-clock",
            "checklist": "checklist",
            "checkmark": "checkmark",
            "checkmark.circle": "checkmark-circle",
            "checkmark.circle.fill": "checkmark-circle-fill",
            "checkmark.shield": "checkmark-shield",
            "chevron.down": "chevron-down",
            "chevron.left": "chevron-left",
            "chevron.right": "chevron-right",
            "chevron.up": "chevron-up",
            "circle": "circle",
            "circle.fill": "circle-fill",
            "clock": "clock",
            "clock.arrow.circlepath": "clock-arrow-circlepath",
            "doc": "doc",
            "doc.on.doc": "doc-on-doc",
            "doc.text": "doc-text",
            "envelope": "envelope",
            "envelope.badge": "envelope-badge",
            "envelope.badge.fill": "envelope-badge-fill",
            "envelope.fill": "envelope-fill",
            "exclamationmark.triangle": "exclamationmark-triangle",
            "exclamationmark.triangle.fill": "exclamationmark-triangle-fill",
            "eye": "eye",
            "eye.slash": "eye-slash",
            "flask": "flask",
            "gear": "gear",
            "gearshape": "gear",
            "hand.point.up": "hand-point-up",
            "icloud.fill": "icloud-fill",
            "icloud.slash": "icloud-slash",
            "info.circle": "info-circle",
            "iphone": "iphone",
            "key.fill": "key-fill",
            "leaf": "leaf",
            "lightbulb.fill": "lightbulb-fill",
            "line.3.horizontal": "line-3-horizontal",
            "link": "link",
            "lock.shield": "lock-shield",
            "lock.shield.fill": "lock-shield-fill",
            "magnifyingglass": "magnifyingglass",
            "message": "message",
            "message.badge.filled.fill": "message-badge-filled-fill",
            "minus.circle": "minus-circle",
            "moon": "moon",
            "moon.stars": "moon-stars",
            "moon.zzz.fill": "moon-zzz-fill",
            "network": "network",
            "note.text": "note-text",
            "number": "number",
            "pencil": "pencil",
            "pencil.slash": "pencil-slash",
            "person.badge.key.fill": "person-badge-key-fill",
            "person.crop.circle": "person-crop-circle",
            "person.crop.circle.badge.plus": "person-crop-circle-badge-plus",
            "plus": "plus",
            "plus.circle": "plus-circle",
            "questionmark.circle": "questionmark-circle",
            "scale.3d": "scale-3d",
            "server.rack": "server-rack",
            "sparkles": "sparkles",
            "sun.max": "sun-max",
            "trash": "trash",
            "xmark": "xmark",
            "xmark.circle.fill": "xmark-circle-fill"
        })

    function source(name: string, tint: color, pixels: int): string {
        const file = root.files[name];
        if (file === undefined)
            return "";
        return "image://icons/" + file + "/" + String(tint).substring(1) + "/" + pixels;
    }
}
