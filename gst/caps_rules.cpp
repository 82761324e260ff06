/*
 * Decides which streams the converter element takes, words the refusal of the others, and turns
 * one pad's caps into the other's. The two layout maps answer nullopt for a format without an
 * engine layout, and refusal_reason consults the source map, so an empty reason also means that
 * source_layout has a value. The caps side swaps the format list and rewrites the chroma siting.
 * The functions work on their arguments alone and keep no state between calls.
 */
#include "gst/caps_rules.h"

namespace quarv::gst {

std::optional<SourceLayout> source_layout(GstVideoFormat format) {
    switch (format) {
        case GST_VIDEO_FORMAT_I420:
            return SourceLayout::i420;
        case GST_VIDEO_FORMAT_YV12:
            return SourceLayout::yv12;
        case GST_VIDEO_FORMAT_NV12:
            return SourceLayout::nv12;
        case GST_VIDEO_FORMAT_NV21:
            return SourceLayout::nv21;
        default:
            return std::nullopt;
    }
}

std::optional<DestLayout> dest_layout(GstVideoFormat format) {
    switch (format) {
        case GST_VIDEO_FORMAT_YUY2:
            return DestLayout::yuy2;
        case GST_VIDEO_FORMAT_UYVY:
            return DestLayout::uyvy;
        case GST_VIDEO_FORMAT_YVYU:
            return DestLayout::yvyu;
        case GST_VIDEO_FORMAT_Y42B:
            return DestLayout::planar422;
        default:
            return std::nullopt;
    }
}

namespace {

// "4:4:4", "4:2:2", "4:1:1", ... from the chroma planes' subsampling.
std::string subsampling_name(const GstVideoFormatInfo& f) {
    // These are shift counts, not divisors: 1 means half and 2 a quarter. Shifts of 0 and 1, which
    // match no case below, give 1/1 across and 1/2 down.
    const unsigned w = f.w_sub[1], h = f.h_sub[1];
    if (w == 0 && h == 0) return "4:4:4";
    if (w == 1 && h == 0) return "4:2:2";
    if (w == 2 && h == 0) return "4:1:1";
    if (w == 2 && h == 2) return "4:1:0";
    return "chroma subsampled 1/" + std::to_string(1u << w) + " across and 1/" +
           std::to_string(1u << h) + " down";
}

}  // namespace

std::string refusal_reason(const GstVideoInfo& in) {
    const GstVideoFormatInfo* f = in.finfo;
    // The first test to fail gives the text, so a 10-bit 4:2:2 stream is reported for its depth.
    if (!f || GST_VIDEO_FORMAT_INFO_FORMAT(f) == GST_VIDEO_FORMAT_UNKNOWN)
        return "an unknown format";
    const std::string name = GST_VIDEO_FORMAT_INFO_NAME(f);
    if (!GST_VIDEO_FORMAT_INFO_IS_YUV(f)) return "not YUV (" + name + ")";
    if (GST_VIDEO_FORMAT_INFO_DEPTH(f, 0) != 8)
        return std::to_string(GST_VIDEO_FORMAT_INFO_DEPTH(f, 0)) + "-bit samples (" + name + ")";
    // Comes before the subsampling test, which reads component 1.
    if (GST_VIDEO_FORMAT_INFO_N_COMPONENTS(f) < 3) return "no chroma (" + name + ")";
    if (f->w_sub[1] != 1 || f->h_sub[1] != 1) return subsampling_name(*f) + " (" + name + ")";
    if (!source_layout(GST_VIDEO_INFO_FORMAT(&in)))
        return "a 4:2:0 layout the element does not read (" + name + ")";
    if (GST_VIDEO_INFO_WIDTH(&in) % 2 != 0 || GST_VIDEO_INFO_HEIGHT(&in) % 2 != 0)
        return "an odd size " + std::to_string(GST_VIDEO_INFO_WIDTH(&in)) + "x" +
               std::to_string(GST_VIDEO_INFO_HEIGHT(&in)) +
               " (4:2:0 chroma covers 2x2 pixels: width and height must be even)";
    if (GST_VIDEO_INFO_INTERLACE_MODE(&in) == GST_VIDEO_INTERLACE_MODE_ALTERNATE ||
        GST_VIDEO_INFO_INTERLACE_MODE(&in) == GST_VIDEO_INTERLACE_MODE_FIELDS)
        return std::string("interlace-mode ") +
               gst_video_interlace_mode_to_string(GST_VIDEO_INFO_INTERLACE_MODE(&in)) +
               " (the element takes whole frames: progressive, interleaved or mixed)";
    return {};
}

GstVideoChromaSite upsampled_chroma_site(GstVideoChromaSite in) {
    // The mask drops every siting flag but the horizontal one. H_COSITED input gives H_COSITED
    // with V_COSITED; input without that bit gives V_COSITED alone.
    const unsigned kept = unsigned(in) & unsigned(GST_VIDEO_CHROMA_SITE_H_COSITED);
    return GstVideoChromaSite(kept | unsigned(GST_VIDEO_CHROMA_SITE_V_COSITED));
}

namespace {

void set_formats(GstStructure* s, const char* formats) {
    GValue list = G_VALUE_INIT;
    g_value_init(&list, GST_TYPE_LIST);
    gst_value_deserialize(&list, formats);
    // The structure takes over the list's contents, so the value is not unset here.
    gst_structure_take_value(s, "format", &list);
}

}  // namespace

GstCaps* transform_caps(GstPadDirection direction, GstCaps* caps) {
    GstCaps* result = gst_caps_new_empty();
    const bool to_src = direction == GST_PAD_SINK;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
        GstStructure* s = gst_structure_copy(gst_caps_get_structure(caps, i));
        set_formats(s, to_src ? QUARV_GST_SRC_FORMATS : QUARV_GST_SINK_FORMATS);
        const char* site = gst_structure_get_string(s, "chroma-site");
        if (to_src && site) {
            const GstVideoChromaSite in = gst_video_chroma_site_from_string(site);
            if (in == GST_VIDEO_CHROMA_SITE_UNKNOWN) {
                gst_structure_remove_field(s, "chroma-site");
            } else {
                gchar* out = gst_video_chroma_site_to_string(upsampled_chroma_site(in));
                gst_structure_set(s, "chroma-site", G_TYPE_STRING, out, nullptr);
                g_free(out);
            }
        } else {
            // Towards the sink, the output's siting cannot tell the input's vertical one, which
            // upsampling overwrites.
            gst_structure_remove_field(s, "chroma-site");
        }
        GstCapsFeatures* features = gst_caps_get_features(caps, i);
        // Structures that differed just in format are equal by now, and the merge drops one the
        // result already covers. It takes ownership of both the structure and the features, hence
        // the copies.
        result = gst_caps_merge_structure_full(
            result, s, features ? gst_caps_features_copy(features) : nullptr);
    }
    return result;
}

}  // namespace quarv::gst
