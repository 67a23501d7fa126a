#ifndef RTCCAMERAS_H
#define RTCCAMERAS_H

#include "platform/rtc/rtcdeviceentry.h"

#include <QColor>
#include <QList>

// The cameras a peer of the video tests lists (helper_rtcpeer --cameras)
// in place of the machine's: GStreamer sources as a device names them.
namespace RtcCameras {

// videotestsrc: a white ball moving over kBallBackground.
const char kBallCamera[] = "videotestsrc:ball";
// A V4L2 camera whose device is not there: it cannot be opened.
const char kMissingCamera[] = "v4l2src:/dev/lessonry-no-camera";
const QRgb kBallBackground = 0xff2060a0;
// A camera that opens and then gives nothing, and tells of nothing: a
// live source that is never fed.
const char kSilentCamera[] = "appsrc:silent";

inline QList<RtcDevice> scripted()
{
    return {
        { kBallCamera, "Ball camera", "videotestsrc",
          { { "is-live", "true" }, { "pattern", "ball" }, { "background-color", QByteArray::number(kBallBackground) } }, {} },
        { kMissingCamera, "Missing camera", "v4l2src", { { "device", "/dev/lessonry-no-camera" } }, {} },
        { kSilentCamera, "Silent camera", "appsrc",
          { { "is-live", "true" }, { "format", "time" },
            { "caps", "video/x-raw,format=BGRx,width=320,height=240,framerate=15/1" } }, {} },
    };
}

// A camera that shows an X display (ximagesrc): it cannot be opened while
// no server runs there, and opens once one does, as a camera that another
// program held or that was away comes back. Its id is "ximagesrc:<display>".
inline RtcDevice displayCamera(const QByteArray &display)
{
    return { "ximagesrc:" + display, "Display camera", "ximagesrc",
             { { "display-name", display }, { "use-damage", "false" } }, {} };
}

} // namespace RtcCameras

#endif // RTCCAMERAS_H
