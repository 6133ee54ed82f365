import QtQuick

// Shows its content while `shown`: it enters and leaves with a fade combined with a move from
// `edge` (Qt.TopEdge or Qt.BottomEdge), and the room it takes grows and shrinks with it, so the
// items below follow smoothly. Hidden once the leaving animation has ended.
Item {
    id: root

    property bool shown: false
    property int edge: Qt.TopEdge
    // The platform's default animation length.
    property int duration: 350
    // Off while the step that holds it is not on screen: changes there apply at once.
    property bool animated: true
    // 0 when hidden, 1 when shown; follows `shown` through the animation.
    property real progress: root.shown ? 1 : 0
    default property alias content: holder.data

    implicitWidth: holder.implicitWidth
    implicitHeight: holder.implicitHeight * root.progress
    visible: root.progress > 0
    clip: root.progress < 1

    Behavior on progress {
        enabled: root.animated

        NumberAnimation {
            duration: root.duration
            easing.type: Easing.InOutQuad
        }
    }

    Item {
        id: holder

        width: root.width
        implicitWidth: holder.childrenRect.width
        implicitHeight: holder.childrenRect.height
        height: holder.implicitHeight
        opacity: root.progress
        y: (root.edge === Qt.BottomEdge ? 1 : -1) * (1 - root.progress) * holder.height
    }
}
