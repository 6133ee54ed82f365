import QtQuick

// Shows its content while `shown`: it enters and leaves with a fade combined with a move from
// the top edge (from the bottom one with `fromBottom`), and the room it takes grows and shrinks
// with it, so the items below follow smoothly. Hidden once the leaving animation has ended.
Item {
    id: root

    property bool shown: false
    property bool fromBottom: false
    // The platform's default animation length.
    property int duration: 350
    // Off while the step that holds it is not on screen: changes there apply at once.
    property bool animated: true
    // Time through the animation, 0 to 1, linear.
    property real time: root.shown ? 1 : 0
    // 0 when hidden, 1 when shown: the time eased in and out.
    readonly property real progress: root.time < 0.5 ? 2 * root.time * root.time : 1 - 2 * (1 - root.time) * (1 - root.time)
    default property alias content: holder.data

    implicitWidth: holder.implicitWidth
    implicitHeight: holder.implicitHeight * root.progress
    visible: root.progress > 0
    clip: root.progress < 1

    Behavior on time {
        enabled: root.animated

        NumberAnimation {
            duration: root.duration
        }
    }

    Column {
        id: holder

        width: root.width
        opacity: root.progress
        y: (root.fromBottom ? 1 : -1) * (1 - root.progress) * holder.height
    }
}
