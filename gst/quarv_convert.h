// quarvconvert: a GstVideoFilter that converts 8-bit 4:2:0 video (I420,
// YV12, NV12, NV21) to 4:2:2 (YUY2, UYVY, YVYU, Y42B) on the engine's
// Converter, by one of the methods or by the one "auto" picks from what the
// stream says of its interlacing.
#pragma once

#include <gst/gst.h>
#include <gst/video/gstvideofilter.h>

G_BEGIN_DECLS

#define GST_TYPE_QUARV_CONVERT (gst_quarv_convert_get_type())
G_DECLARE_FINAL_TYPE(GstQuarvConvert, gst_quarv_convert, GST, QUARV_CONVERT, GstVideoFilter)

// Registers the element "quarvconvert" with the plugin (rank none: it is
// placed in pipelines by name, never picked by autoplugging).
gboolean gst_quarv_convert_register(GstPlugin* plugin);

G_END_DECLS
