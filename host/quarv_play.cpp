// quarv-play: plays a YV12 AVI file through the quarv filter in a DirectShow
// graph and writes the converted YUY2 frames to a file:
//
//   File Source (Async.) -> AVI Splitter -> quarv -> frame file sink
//
// The method, thresholds and display mode come from the command line and are
// set through IConversionSettings; they hold for this run only (the stored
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
#include <vector>

#include "dshow/com_ptr.h"
#include "host/frame_file_sink.h"
#include "settings/class_ids.h"
#include "settings/conversion_settings.h"

namespace {

const char kUsage[] =
    "usage: quarv-play [options] INPUT.avi OUTPUT\n"
    "Plays a YV12 AVI file through the quarv filter and writes the YUY2 frames\n"
    "to OUTPUT: a YUV4MPEG2 4:2:2 stream (OUTPUT ending in .y4m, or --format y4m)\n"
    "or raw packed YUY2 (--format yuy2).\n"
    "  --method N            conversion method 0..15 (default: the stored setting)\n"
    "  --field-threshold N   0..255\n"
    "  --frame-threshold N   0..255\n"
    "  --display-mode N      0 hide, 1 both, 2 frame diff, 3 field diff\n"
    "  --format y4m|yuy2     output format\n"
    "  --module PATH         quarv.ax to load (default: the registered filter,\n"
    "                        else quarv.ax beside this program)\n"
    "or:    quarv-play --page [--module PATH]\n"
    "Opens the filter's property page \"QUARV Configuration\"; what is in force\n"
    "in the filter when the page closes is saved as the stored settings.\n";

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

struct Options {
    std::wstring input;
    std::wstring output;
    std::wstring module;
    quarv::host::OutputFormat format = quarv::host::OutputFormat::yuy2;
    bool format_given = false;
    bool page = false;
    // -1: not given.
    long method = -1, field_threshold = -1, frame_threshold = -1, display_mode = -1;
};

bool parse_number(const wchar_t* text, long top, long* value) {
    wchar_t* end = nullptr;
    errno = 0;
    const long v = std::wcstol(text, &end, 10);
    if (errno || !end || *end || end == text || v < 0 || v > top) return false;
    *value = v;
    return true;
}

bool parse(int argc, wchar_t** argv, Options* o) {
    std::vector<std::wstring> positional;
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        auto value = [&](const char* name) -> const wchar_t* {
            if (i + 1 >= argc) {
                fail(std::string(name) + " needs a value");
                return nullptr;
            }
            return argv[++i];
        };
        struct Numeric {
            const wchar_t* flag;
            long top;
            long* field;
        };
        const Numeric numerics[] = {{L"--method", 15, &o->method},
                                    {L"--field-threshold", 255, &o->field_threshold},
                                    {L"--frame-threshold", 255, &o->frame_threshold},
                                    {L"--display-mode", 3, &o->display_mode}};
        bool matched = false;
        for (const Numeric& n : numerics) {
            if (a != n.flag) continue;
            matched = true;
            const wchar_t* v = value(narrow(n.flag).c_str());
            if (!v) return false;
            if (!parse_number(v, n.top, n.field)) {
                fail(narrow(a) + " takes a number from 0 to " + std::to_string(n.top) + ", not " +
                     narrow(v));
                return false;
            }
        }
        if (matched) continue;
        if (a == L"--format") {
            const wchar_t* v = value("--format");
            if (!v) return false;
            if (std::wstring(v) == L"y4m")
                o->format = quarv::host::OutputFormat::y4m;
            else if (std::wstring(v) == L"yuy2")
                o->format = quarv::host::OutputFormat::yuy2;
            else {
                fail("--format is y4m or yuy2, not " + narrow(v));
                return false;
            }
            o->format_given = true;
        } else if (a == L"--module") {
            const wchar_t* v = value("--module");
            if (!v) return false;
            o->module = v;
        } else if (a == L"--page") {
            o->page = true;
        } else if (a == L"--help" || a == L"-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a.size() > 1 && a[0] == L'-') {
            fail("unknown option " + narrow(a));
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (o->page) {
        if (positional.empty()) return true;
        fail("--page takes no files");
        return false;
    }
    if (positional.size() != 2) {
        std::fputs(kUsage, stderr);
        return false;
    }
    o->input = positional[0];
    o->output = positional[1];
    if (!o->format_given) {
        const std::wstring& out = o->output;
        const bool y4m = out.size() >= 4 && _wcsicmp(out.c_str() + out.size() - 4, L".y4m") == 0;
        o->format = y4m ? quarv::host::OutputFormat::y4m : quarv::host::OutputFormat::yuy2;
    }
    return true;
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

struct StoredSettings {
    uint32_t v[4];
};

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
    StoredSettings stored = {};
    if (FAILED(hr = connect_any(graph.get(), reader.get(), splitter.get()))) {
        fail("the AVI splitter cannot read " + narrow(o.input), hr);
        status = 1;
    } else if (FAILED(hr = connect_any(graph.get(), splitter.get(), converter.get()))) {
        fail("the file has no YV12 video stream quarv accepts", hr);
        status = 1;
    } else if (FAILED(hr = connect_any(graph.get(), converter.get(), sink.get()))) {
        fail("cannot connect quarv to the frame file sink", hr);
        status = 1;
    } else if (FAILED(
                   hr = converter->QueryInterface(IID_IConversionSettings, settings.put_void()))) {
        fail("the filter has no IConversionSettings", hr);
        status = 1;
    }
    if (status == 0) {
        settings->GetMethod(&stored.v[0]);
        settings->GetFieldThreshold(&stored.v[1]);
        settings->GetFrameThreshold(&stored.v[2]);
        settings->GetDisplayMode(&stored.v[3]);
        if (o.method >= 0) settings->SetMethod(uint32_t(o.method));
        if (o.field_threshold >= 0) settings->SetFieldThreshold(uint32_t(o.field_threshold));
        if (o.frame_threshold >= 0) settings->SetFrameThreshold(uint32_t(o.frame_threshold));
        if (o.display_mode >= 0) settings->SetDisplayMode(uint32_t(o.display_mode));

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
        std::fprintf(stderr, "quarv-play: %llu frames written to %s\n",
                     static_cast<unsigned long long>(sink->frames_written()),
                     narrow(o.output).c_str());
        settings->SetMethod(stored.v[0]);
        settings->SetFieldThreshold(stored.v[1]);
        settings->SetFrameThreshold(stored.v[2]);
        settings->SetDisplayMode(stored.v[3]);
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
    if (!parse(argc, argv, &options)) return 2;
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
