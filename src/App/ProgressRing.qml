import QtQuick

// A ring stroke: 70 % of the circle turning once a second while running, the whole circle
// standing still otherwise.
Canvas {
    id: root

    property bool running
    property color color
    property real lineWidth: 4

    onRunningChanged: root.requestPaint()
    onColorChanged: root.requestPaint()
    onPaint: {
        const ctx = root.getContext("2d");
        ctx.reset();
        ctx.lineWidth = root.lineWidth;
        ctx.lineCap = "round";
        ctx.strokeStyle = root.color;
        ctx.beginPath();
        const r = (Math.min(root.width, root.height) - root.lineWidth) / 2;
        const turn = root.running ? 0.7 : 1;
        ctx.arc(root.width / 2, root.height / 2, r, -Math.PI / 2, -Math.PI / 2 + turn * 2 * Math.PI);
        ctx.stroke();
    }

    RotationAnimator on rotation {
        running: root.running
        from: 0
        to: 360
        duration: 1000
        loops: Animation.Infinite
        onStopped: root.rotation = 0
    }
}
