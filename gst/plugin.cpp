// libgstquarv.so: the plugin that holds quarvconvert.
#include <gst/gst.h>

#include "gst/quarv_convert.h"

#ifndef QUARV_VERSION
#define QUARV_VERSION "0"
#endif
// GST_PLUGIN_DEFINE uses PACKAGE as the source package name, so it has to be defined before that
// macro.
#define PACKAGE "quarv"

static gboolean plugin_init(GstPlugin* plugin) {
    // A FALSE here makes loading the plugin fail.
    return gst_quarv_convert_register(plugin);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quarv,
                  "quarv: 4:2:0 to 4:2:2 with sixteen ways of upsampling chroma vertically",
                  plugin_init, QUARV_VERSION, "Proprietary", "quarv", "quarv")
