// quarv-play: plays a YV12, I420, IYUV or NV12 AVI file through the quarv
// filter in a DirectShow graph and writes the converted YUY2 frames to a file:
//
//   File Source (Async.) -> AVI Splitter -> quarv -> frame file sink
//
// The method, thresholds and display mode come from the command line, with
// quarv-convert's spellings and values (cli/options.h parses both), and are
// set through IConversionSettings (auto through IConversionSettings2: the
// filter's own auto, which reads the stream's media type and samples); they
// hold for this run only (the stored
// settings are put back before the filter is released, since the filter
// saves its settings when it is destroyed).
#include <windows.h>
#include <objbase.h>
#include <strmif.h>
#include <control.h>
#include <uuids.h>
#include <evcode.h>
#include <ole2.h>
#include <olectl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "dshow/com_ptr.h"
#include "host/frame_file_sink.h"
#include "settings/class_ids.h"
#include "engine/method_table.h"
#include "settings/conversion_settings.h"
#include "settings/settings.h"

#ifndef QUARV_VERSION
#define QUARV_VERSION "unknown"
#endif

namespace {

std::string usage_text() {
    using quarv::SettingsField;
    const auto range = [](SettingsField field) {
        return "0.." + std::to_string(quarv::rule_of(field).max);
    };
    return "usage: quarv-play [options] INPUT.avi OUTPUT\n"
           "       quarv-play --page [--module PATH]\n"
           "       quarv-play --list-methods | --help | --version\n"
           "\n"
           "Plays a YV12, I420, IYUV or NV12 AVI file through the quarv filter and writes\n"
           "the YUY2 frames to OUTPUT: raw packed YUY2 when OUTPUT ends in .yuy2 (or with\n"
           "--format yuy2), else a YUV4MPEG2 4:2:2 stream. The options and their values are\n"
           "quarv-convert's; those not given keep the filter's stored settings, which are\n"
           "put back afterwards.\n"
           "\n"
           "  --method M           method index " +
           range(SettingsField::method) +
           " or name, e.g. p_4samples (see\n"
           "                       --list-methods), or auto: the filter's own, from the\n"
           "                       interlacing its media type and samples state\n"
           "  --field-threshold N  field-difference threshold " +
           range(SettingsField::field_threshold) +
           "\n"
           "  --frame-threshold N  frame-difference threshold " +
           range(SettingsField::frame_threshold) +
           "\n"
           "  --display-mode D     " +
           range(SettingsField::display_mode) +
           " or hide, both, frame-diff, field-diff\n"
           "  --format y4m|yuy2    output format (default: from OUTPUT's name, as above)\n"
           "  --quiet, -q          no line on standard error when all went well\n"
           "  --module PATH        quarv.ax to load (default: the registered filter, else\n"
           "                       quarv.ax beside this program)\n"
           "  --page               open the filter's property page \"QUARV Configuration\";\n"
           "                       what is in force in the filter when the page closes is\n"
           "                       saved as the stored settings\n"
           "\n"
           "Exit status: 0 done, 1 the file or the graph failed, 2 bad command line.\n";
}

using dshow::ComPtr;

std::string narrow(const std::wstring& text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? std::size_t(n - 1) : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

void fail(const std::string& message, HRESULT hr = S_OK) {
    if (hr != S_OK)
        std::fprintf(stderr, "quarv-play: %s (0x%08lx)\n", message.c_str(),
                     static_cast<unsigned long>(hr));
    else
        std::fprintf(stderr, "quarv-play: %s\n", message.c_str());
}

std::wstring widen(const std::string& text) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? std::size_t(n - 1) : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &out[0], n);
    return out;
}

struct Options {
    std::wstring input;
    std::wstring output;
    std::wstring module;
    quarv::host::OutputFormat format = quarv::host::OutputFormat::yuy2;
    bool page = false;
    bool quiet = false;
    // The settings for this run; only those given replace the stored ones.
    quarv::ConverterSettings settings;
    quarv::cli::Options::Given given;
};

// quarv-convert's parser, with quarv-play's own options beside its options.
// Returns the exit status when the command is done here, else -1.
int parse(int argc, wchar_t** argv, Options* o) {
    namespace cli = quarv::cli;
    std::vector<std::string> text;
    for (int i = 1; i < argc; ++i) text.push_back(narrow(argv[i]));
    const std::vector<std::string_view> args(text.begin(), text.end());
    const cli::CommandLine line =
        cli::parse_arguments(args, {{"--module", true}, {"--page", false}});
    switch (line.command) {
        case cli::Command::usage_error:
            fail(line.error);
            return 2;
        case cli::Command::help:
            std::fputs(usage_text().c_str(), stdout);
            return 0;
        case cli::Command::version:
            std::printf("quarv-play %s\n", QUARV_VERSION);
            return 0;
        case cli::Command::list_methods:
            std::fputs(cli::method_list_text().c_str(), stdout);
            return 0;
        case cli::Command::convert:
            break;
    }
    for (const auto& [name, value] : line.tool_options) {
        if (name == "--module")
            o->module = widen(value);
        else
            o->page = true;
    }
    const cli::Options& c = line.options;
    if (c.given.interlace) {
        fail(
            "--interlace is quarv-convert's only: quarv-play's header takes the interlacing "
            "from the connected media type");
        return 2;
    }
    if (c.given.format && c.format == cli::OutputFormat::uyvy) {
        fail(
            "--format: 'uyvy' is quarv-convert's only: quarv-play writes the filter's YUY2 (y4m "
            "or yuy2)");
        return 2;
    }
    o->settings = c.settings;
    o->settings.auto_method = c.method_auto ? 1 : 0;
    o->given = c.given;
    o->quiet = c.quiet;
    const std::vector<std::string>& paths = line.positional;
    if (o->page) {
        if (paths.empty()) return -1;
        fail("--page takes no files");
        return 2;
    }
    if (paths.size() != 2) {
        fail(paths.empty() ? "missing INPUT.avi and OUTPUT (see --help)"
             : paths.size() == 1
                 ? "missing OUTPUT after '" + paths[0] + "'"
                 : "unexpected argument '" + paths[2] + "': only INPUT.avi and OUTPUT are taken");
        return 2;
    }
    o->input = widen(paths[0]);
    o->output = widen(paths[1]);
    const cli::OutputFormat format = c.given.format ? c.format : cli::format_for_output(paths[1]);
    if (format == cli::OutputFormat::uyvy) {
        fail("OUTPUT '" + paths[1] +
             "' names raw UYVY, which quarv-play does not write: it writes the filter's YUY2 "
             "(--format y4m or yuy2)");
        return 2;
    }
    o->format = format == cli::OutputFormat::y4m ? quarv::host::OutputFormat::y4m
                                                 : quarv::host::OutputFormat::yuy2;
    for (const std::string& warning : cli::unused_option_warnings(c)) fail(warning);
    return -1;
}

// The converter filter: from the given module, else the registered class,
// else quarv.ax beside this program. The module stays loaded for the process;
// *loaded is the module when it was loaded from a file (else null).
HRESULT create_converter(const std::wstring& module_path, IBaseFilter** filter,
                         HMODULE* loaded = nullptr) {
    std::wstring path = module_path;
    if (path.empty()) {
        HRESULT hr = CoCreateInstance(CLSID_ConverterFilter, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IBaseFilter, reinterpret_cast<void**>(filter));
        if (SUCCEEDED(hr)) return hr;
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        path = self;
        path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"quarv.ax";
    }
    HMODULE module = LoadLibraryW(path.c_str());
    if (!module) return HRESULT_FROM_WIN32(GetLastError());
    if (loaded) *loaded = module;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    // Through void*: FARPROC and the entry point's type are unrelated.
    auto get_class_object = reinterpret_cast<GetClassObject>(
        reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
    if (!get_class_object) return HRESULT_FROM_WIN32(GetLastError());
    ComPtr<IClassFactory> factory;
    HRESULT hr = get_class_object(CLSID_ConverterFilter, IID_IClassFactory, factory.put_void());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(nullptr, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

HRESULT find_pin(IBaseFilter* filter, PIN_DIRECTION direction, bool connected, IPin** pin) {
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.put());
    if (FAILED(hr)) return hr;
    ComPtr<IPin> candidate;
    while (pins->Next(1, candidate.put(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        candidate->QueryDirection(&d);
        ComPtr<IPin> peer;
        const bool is_connected = candidate->ConnectedTo(peer.put()) == S_OK;
        if (d == direction && is_connected == connected) {
            *pin = candidate.detach();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

// Connects the first output pin of from that the input pin of to accepts.
HRESULT connect_any(IGraphBuilder* graph, IBaseFilter* from, IBaseFilter* to) {
    ComPtr<IPin> in;
    HRESULT hr = find_pin(to, PINDIR_INPUT, false, in.put());
    if (FAILED(hr)) return hr;
    ComPtr<IEnumPins> pins;
    hr = from->EnumPins(pins.put());
    if (FAILED(hr)) return hr;
    HRESULT last = VFW_E_NO_ACCEPTABLE_TYPES;
    ComPtr<IPin> out;
    while (pins->Next(1, out.put(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        out->QueryDirection(&d);
        if (d == PINDIR_OUTPUT) {
            last = graph->ConnectDirect(out.get(), in.get(), nullptr);
            if (SUCCEEDED(last)) return S_OK;
        }
    }
    return last;
}

// Until the sink has seen the end of the stream (or failed), or the graph
// reports an error that ends it.
void wait_for_end(IGraphBuilder* graph, HANDLE sink_done) {
    ComPtr<IMediaEvent> events;
    HANDLE graph_event = nullptr;
    if (SUCCEEDED(graph->QueryInterface(IID_IMediaEvent, events.put_void())))
        events->GetEventHandle(reinterpret_cast<OAEVENT*>(&graph_event));
    for (;;) {
        const HANDLE handles[2] = {sink_done, graph_event};
        const DWORD woke = WaitForMultipleObjects(graph_event ? 2 : 1, handles, FALSE, INFINITE);
        if (woke != WAIT_OBJECT_0 + 1) return;
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        while (events->GetEvent(&code, &p1, &p2, 0) == S_OK) {
            events->FreeEventParams(code, p1, p2);
            if (code == EC_ERRORABORT || code == EC_USERABORT || code == EC_STREAM_ERROR_STOPPED) {
                fail("the graph stopped on an error", HRESULT(p1));
                return;
            }
        }
    }
}

int run(const Options& o) {
    ComPtr<IGraphBuilder> graph;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, graph.put_void());
    if (FAILED(hr)) return fail("cannot create the filter graph", hr), 1;

    ComPtr<IBaseFilter> reader, splitter, converter;
    hr = CoCreateInstance(CLSID_AsyncReader, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          reader.put_void());
    if (FAILED(hr)) return fail("cannot create File Source (Async.)", hr), 1;
    ComPtr<IFileSourceFilter> source;
    reader->QueryInterface(IID_IFileSourceFilter, source.put_void());
    if (!source || FAILED(hr = source->Load(o.input.c_str(), nullptr)))
        return fail("cannot open " + narrow(o.input), hr), 1;
    hr = CoCreateInstance(CLSID_AviSplitter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                          splitter.put_void());
    if (FAILED(hr)) return fail("cannot create the AVI splitter", hr), 1;
    hr = create_converter(o.module, converter.put());
    if (FAILED(hr)) return fail("cannot create the quarv filter", hr), 1;

    std::FILE* file = _wfopen(o.output.c_str(), L"wb");
    if (!file) return fail("cannot create " + narrow(o.output)), 1;
    const ComPtr<quarv::host::FrameFileSink> sink =
        quarv::host::FrameFileSink::Create(file, o.format);

    graph->AddFilter(reader.get(), L"File Source (Async.)");
    graph->AddFilter(splitter.get(), L"AVI Splitter");
    graph->AddFilter(converter.get(), L"quarv to YUY2 converter");
    graph->AddFilter(sink.get(), L"frame file sink");

    int status = 0;
    ComPtr<IConversionSettings> settings;
    quarv::ConverterSettings stored;
    if (FAILED(hr = connect_any(graph.get(), reader.get(), splitter.get()))) {
        fail("the AVI splitter cannot read " + narrow(o.input), hr);
        status = 1;
    } else if (FAILED(hr = connect_any(graph.get(), splitter.get(), converter.get()))) {
        fail("the file has no video stream quarv accepts (YV12, I420, IYUV or NV12)", hr);
        status = 1;
    } else if (FAILED(hr = connect_any(graph.get(), converter.get(), sink.get()))) {
        fail("cannot connect quarv to the frame file sink", hr);
        status = 1;
    } else if (FAILED(
                   hr = converter->QueryInterface(IID_IConversionSettings, settings.put_void()))) {
        fail("the filter has no IConversionSettings", hr);
        status = 1;
    }
    // Auto is the filter's second settings interface; a filter without it
    // cannot follow --method auto.
    ComPtr<IConversionSettings2> settings2;
    if (status == 0) {
        converter->QueryInterface(IID_IConversionSettings2, settings2.put_void());
        if (o.given.method && o.settings.auto_method && !settings2) {
            fail("--method auto: this quarv.ax has no auto (no IConversionSettings2)");
            status = 2;
        }
    }
    if (status == 0) {
        if (settings2) settings2->GetAutoMethod(&stored.auto_method);
        if (settings2 && o.given.method) settings2->SetAutoMethod(o.settings.auto_method);
        settings->GetMethod(&stored.method);
        settings->GetFieldThreshold(&stored.field_threshold);
        settings->GetFrameThreshold(&stored.frame_threshold);
        settings->GetDisplayMode(&stored.display_mode);
        if (o.given.method) settings->SetMethod(o.settings.method);
        if (o.given.field_threshold) settings->SetFieldThreshold(o.settings.field_threshold);
        if (o.given.frame_threshold) settings->SetFrameThreshold(o.settings.frame_threshold);
        if (o.given.display_mode) settings->SetDisplayMode(o.settings.display_mode);

        ComPtr<IMediaControl> control;
        graph->QueryInterface(IID_IMediaControl, control.put_void());
        if (!control || FAILED(hr = control->Run())) {
            fail("the graph does not run", hr);
            status = 1;
        } else {
            wait_for_end(graph.get(), sink->done_event());
            control->Stop();
        }
        const std::string error = sink->error();
        if (!error.empty()) {
            fail(error);
            status = 1;
        }
        if (status != 0 || !o.quiet) {
            // The method of the last frame: with auto, the one the stream chose.
            uint32_t in_use = 0, auto_on = 0;
            if (settings2) settings2->GetAutoMethod(&auto_on);
            if (!settings2 || FAILED(settings2->GetMethodInUse(&in_use)))
                settings->GetMethod(&in_use);
            std::fprintf(stderr, "quarv-play: %llu frames written to %s with %s%s\n",
                         static_cast<unsigned long long>(sink->frames_written()),
                         narrow(o.output).c_str(), quarv::cli::method_text(in_use).c_str(),
                         auto_on ? ", auto's choice" : "");
        }
        if (settings2) settings2->SetAutoMethod(stored.auto_method);
        settings->SetMethod(stored.method);
        settings->SetFieldThreshold(stored.field_threshold);
        settings->SetFrameThreshold(stored.frame_threshold);
        settings->SetDisplayMode(stored.display_mode);
    }
    // Filters leave the graph before the file closes.
    graph->RemoveFilter(sink.get());
    if (std::fclose(file) != 0 && status == 0) {
        fail("cannot finish writing " + narrow(o.output));
        status = 1;
    }
    return status;
}

// --page: the filter's property pages in the platform's property frame. The
// filter is released when the frame closes, which saves its settings.
int run_page(const Options& o) {
    ComPtr<IBaseFilter> converter;
    HMODULE module = nullptr;
    HRESULT hr = create_converter(o.module, converter.put(), &module);
    if (FAILED(hr)) return fail("cannot create the quarv filter", hr), 1;
    ComPtr<ISpecifyPropertyPages> specify;
    CAUUID pages = {};
    if (FAILED(hr = converter->QueryInterface(IID_ISpecifyPropertyPages, specify.put_void())) ||
        FAILED(hr = specify->GetPages(&pages)))
        return fail("the filter names no property page", hr), 1;
    // A filter loaded from a file is not registered, nor is its page: the
    // module's class object serves the frame's request for it.
    DWORD registration = 0;
    if (module) {
        using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
        auto get_class_object = reinterpret_cast<GetClassObject>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        ComPtr<IUnknown> page_class;
        if (get_class_object && SUCCEEDED(get_class_object(CLSID_ConverterPropertyPage,
                                                           IID_IUnknown, page_class.put_void())))
            CoRegisterClassObject(CLSID_ConverterPropertyPage, page_class.get(),
                                  CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &registration);
    }
    IUnknown* objects[] = {converter.get()};
    hr = OleCreatePropertyFrame(nullptr, 0, 0, L"quarv to YUY2 converter", 1, objects, pages.cElems,
                                pages.pElems, GetUserDefaultLCID(), 0, nullptr);
    CoTaskMemFree(pages.pElems);
    if (registration) CoRevokeClassObject(registration);
    if (FAILED(hr)) return fail("cannot show the property page", hr), 1;
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    Options options;
    const int parsed = parse(argc, argv, &options);
    if (parsed >= 0) return parsed;
    if (options.page) {
        // The property frame needs a single-threaded apartment.
        if (FAILED(OleInitialize(nullptr))) {
            fail("cannot initialise COM");
            return 1;
        }
        const int status = run_page(options);
        OleUninitialize();
        return status;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        fail("cannot initialise COM");
        return 1;
    }
    const int status = run(options);
    CoUninitialize();
    return status;
}
