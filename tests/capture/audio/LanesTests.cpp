// The capture lanes' rules that need no sound server: the microphone policy, the silence
// detector, devices and playing streams read from a server state, the application identities,
// the engine's application and process lists, and the microphone picker's rows.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

#include "capture/AudioInputDevices.h"
#include "capture/CaptureEngine.h"
#include "capture/MicDevicePolicy.h"
#include "capture/MicSilenceDetector.h"
#include "capture/MicrophonePicker.h"
#include "capture/ProcessAudioTap.h"
#include "capture/SystemAudioCapture.h"
#include "platform/audio/AppIdentity.h"
#include "platform/audio/LidState.h"
#include "platform/audio/PlaybackStreams.h"
#include "platform/audio/PulseContext.h"

using namespace pemmo;
using T = AudioInputDevice::Transport;
using MicDevicePolicy::Reason;

namespace {

AudioInputDevice dev(const QString& id, const QString& name, T transport, quint32 deviceID = 0) {
    return {id, name, deviceID, transport};
}

const AudioInputDevice builtIn = dev("builtin", "MacBook Microphone", T::builtIn, 1);
const AudioInputDevice usbMic = dev("usb", "USB Mic", T::usb, 2);
const AudioInputDevice displayMic = dev("display", "Studio Display", T::display, 3);
const AudioInputDevice virtualMic = dev("virt", "Loopback", T::virtualDevice, 4);
const AudioInputDevice aggregateMic = dev("agg", "Aggregate", T::aggregate, 5);

PulseSource source(quint32 index, const QString& name, const QString& description, PulseProperties props = {},
                   quint8 channels = 1, quint32 monitorOf = 0xffffffffu) {
    PulseSource s;
    s.index = index;
    s.name = name;
    s.description = description;
    s.channels = channels;
    s.rate = 48000;
    s.monitorOfSink = monitorOf;
    s.properties = std::move(props);
    return s;
}

} // namespace

TEST(MicDevicePolicy, ChoosesByPreferenceDefaultAndLid) {
    const std::vector<AudioInputDevice> all{builtIn, usbMic, displayMic};
    struct Case {
        const char* what;
        std::optional<QString> preferred;
        std::vector<AudioInputDevice> devices;
        std::optional<AudioInputDevice> def;
        bool lidClosed;
        MicDevicePolicy::Choice expected;
    };
    const Case cases[] = {
        {"lid closed, built-in default: the display's microphone", {}, all, builtIn, true, {displayMic, Reason::lidClosedFallback}},
        {"lid closed, only virtual or aggregate besides", {}, {builtIn, virtualMic, aggregateMic}, builtIn, true,
         {builtIn, Reason::systemDefault}},
        {"lid closed, USB default is kept", {}, all, usbMic, true, {usbMic, Reason::systemDefault}},
        {"lid open, externals ignored", {}, all, builtIn, false, {builtIn, Reason::systemDefault}},
        {"preference padded with spaces", QStringLiteral("  usb\t"), all, builtIn, false, {usbMic, Reason::preferred}},
        {"preference for the built-in, lid closed", QStringLiteral("builtin"), all, builtIn, true, {builtIn, Reason::preferred}},
        {"preference missing, lid open", QStringLiteral("gone"), all, builtIn, false, {builtIn, Reason::preferredUnavailable}},
        {"preference missing, lid closed", QStringLiteral("gone"), all, builtIn, true, {displayMic, Reason::preferredUnavailable}},
        {"preference missing, no default", QStringLiteral("gone"), {}, std::nullopt, false, {std::nullopt, Reason::preferredUnavailable}},
        {"blank preference counts as none", QStringLiteral(" \t "), all, usbMic, false, {usbMic, Reason::systemDefault}},
        {"a line break is not trimmed", QStringLiteral("usb\n"), all, builtIn, false, {builtIn, Reason::preferredUnavailable}},
        {"nothing at all", {}, {}, std::nullopt, true, {std::nullopt, Reason::systemDefault}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MicDevicePolicy::choose(c.preferred, c.devices, c.def, c.lidClosed), c.expected) << c.what;
}

TEST(MicDevicePolicy, BestExternalRanksTransportThenName) {
    const auto bMic = dev("b", "b-mic", T::usb), aMic = dev("a", "A-mic", T::usb);
    EXPECT_EQ(MicDevicePolicy::bestExternal({}, {bMic, aMic}), aMic);
    const auto headset = dev("bt", "AirPods", T::bluetooth);
    EXPECT_EQ(MicDevicePolicy::bestExternal({}, {headset, bMic}), bMic);
    const auto odd = dev("o", "Odd", T::other), phone = dev("c", "Phone", T::continuity);
    EXPECT_EQ(MicDevicePolicy::bestExternal({}, {odd, phone}), phone);
    // Upper case sorts before lower case; equal rank and name keep list order.
    const auto z = dev("z", "Zeta", T::usb), a = dev("a2", "alpha", T::usb);
    EXPECT_EQ(MicDevicePolicy::bestExternal({}, {a, z}), z);
    const auto twin1 = dev("t1", "Twin", T::usb), twin2 = dev("t2", "Twin", T::usb);
    EXPECT_EQ(MicDevicePolicy::bestExternal({}, {twin1, twin2}), twin1);
    EXPECT_EQ(MicDevicePolicy::bestExternal("t1", {twin1, twin2}), twin2);
    EXPECT_EQ(MicDevicePolicy::bestExternal({}, {builtIn, virtualMic, aggregateMic}), std::nullopt);
}

TEST(MicSilenceDetector, WindowOfEightSecondsAndImmediateClear) {
    MicSilenceDetector d;
    EXPECT_EQ(d.update(0, 100.0), std::nullopt);
    EXPECT_EQ(d.update(2, 107.9), std::nullopt);
    EXPECT_FALSE(d.isSilent);
    EXPECT_EQ(d.update(1, 108.0), true);
    EXPECT_EQ(d.update(0, 120.0), std::nullopt); // still silent: no change reported
    EXPECT_EQ(d.update(3, 120.1), false);        // 3 counts as sound
    EXPECT_FALSE(d.silentSince);
    EXPECT_EQ(d.update(0, 121.0), std::nullopt);
    EXPECT_EQ(d.update(0, 128.9), std::nullopt); // the new run starts from zero
    EXPECT_EQ(d.update(0, 129.0), true);
    d.reset();
    EXPECT_FALSE(d.isSilent);
    EXPECT_FALSE(d.silentSince);
}

TEST(AudioInputDevices, ListsRealInputsFromServerState) {
    PulseServerState state;
    state.sources = {
        source(0, "sink.monitor", "Monitor of Speakers", {{"device.class", "monitor"}}, 2, 7),
        source(1, "alsa_input.pci-0000_00_1f.3.analog-stereo", " Built-in Audio Analog Stereo\n",
               {{"device.class", "sound"}, {"device.bus", "pci"}, {"device.form_factor", "internal"}}, 2),
        source(2, "alsa_input.usb-Blue_Yeti", "Yeti", {{"device.class", "sound"}, {"device.bus", "usb"}}),
        source(3, "  ", "Blank id"),
        source(4, "blank.name", " \n"),
        source(5, "no.channels", "No channels", {}, 0),
        source(6, "bluez_input.headset", "Headset", {{"device.api", "bluez"}}),
        source(8, "sine", "Sine", {{"device.class", "abstract"}}),
        source(9, "echo", "Echo-cancelled", {{"device.class", "filter"}}),
        source(10, "hdmi.in", "Display mic", {{"device.bus", "hdmi"}}),
        source(11, "fw", "FireWire box", {{"device.bus", "firewire"}}),
        source(12, "pw.virtual", "Virtual", {{"media.class", "Audio/Source/Virtual"}}),
        source(13, "mystery", "Mystery"),
    };
    state.defaultSource = "alsa_input.usb-Blue_Yeti";
    const auto list = AudioInputDevices::list(state);
    std::vector<std::pair<QString, T>> got;
    for (const auto& d : list) got.emplace_back(d.id, d.transport);
    const std::vector<std::pair<QString, T>> want{
        {"alsa_input.pci-0000_00_1f.3.analog-stereo", T::builtIn},
        {"alsa_input.usb-Blue_Yeti", T::usb},
        {"bluez_input.headset", T::bluetooth},
        {"sine", T::virtualDevice},
        {"echo", T::aggregate},
        {"hdmi.in", T::display},
        {"fw", T::thunderbolt},
        {"pw.virtual", T::virtualDevice},
        {"mystery", T::other},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(list.front().name, "Built-in Audio Analog Stereo");
    EXPECT_EQ(list.front().deviceID, 1u);

    EXPECT_EQ(AudioInputDevices::systemDefault(state)->id, "alsa_input.usb-Blue_Yeti");
    state.defaultSource = "sink.monitor"; // a monitor is no input device
    EXPECT_EQ(AudioInputDevices::systemDefault(state), std::nullopt);
    state.defaultSource.clear();
    EXPECT_EQ(AudioInputDevices::systemDefault(state), std::nullopt);

    EXPECT_EQ(AudioInputDevices::inputChannelCount(state, 1), 2);
    EXPECT_EQ(AudioInputDevices::inputChannelCount(state, 0), 0);  // monitor
    EXPECT_EQ(AudioInputDevices::inputChannelCount(state, 99), 0); // unknown
    EXPECT_EQ(AudioInputDevices::stringProperty(state, 2, AudioInputDevices::StringProperty::name), "Yeti");
    EXPECT_EQ(AudioInputDevices::stringProperty(state, 4, AudioInputDevices::StringProperty::name), std::nullopt);
}

namespace {

PulseServerState playingState() {
    PulseServerState state;
    PulseSink sink;
    sink.index = 0;
    sink.name = "speakers";
    sink.monitorSourceName = "speakers.monitor";
    state.sinks = {sink};
    PulseClient zoomClient;
    zoomClient.index = 4;
    zoomClient.properties = {{"application.process.id", "300"}, {"application.name", "ZOOM VoiceEngine"}};
    state.clients = {zoomClient};
    auto input = [](quint32 index, quint32 client, PulseProperties props) {
        PulseSinkInput i;
        i.index = index;
        i.sink = 0;
        i.client = client;
        i.properties = std::move(props);
        return i;
    };
    state.sinkInputs = {
        input(10, 0xffffffffu, {{"application.process.id", "100"}, {"application.process.binary", "zoom"}}),
        input(11, 0xffffffffu, {{"application.process.id", "200"}, {"application.process.binary", "firefox"}}),
        input(12, 0xffffffffu, {{"application.process.id", "999"}}), // this program
        input(13, 4, {}),                                         // the process id only on its client
        input(14, 0xffffffffu, {{"application.process.id", "101"}}),
    };
    return state;
}

std::vector<quint32> inputsOf(const std::vector<PulseCaptureTarget>& targets) {
    std::vector<quint32> out;
    for (const auto& t : targets) {
        EXPECT_EQ(t.source, "speakers.monitor");
        out.push_back(t.sinkInput);
    }
    return out;
}

// Process tree of the fixture: 500 is a child of 101 (a launcher that plays nothing itself), 501
// a grandchild of 100, 998 a child of this program (999), which is another application.
PlaybackStreams::ParentLookup playingParents() {
    return [](qint64 pid) -> std::optional<qint64> {
        static const std::map<qint64, qint64> parents{{100, 1}, {101, 1}, {200, 1}, {300, 1}, {999, 1},
                                                      {500, 101}, {502, 100}, {501, 502}, {998, 999}};
        auto it = parents.find(pid);
        if (it == parents.end()) return std::nullopt;
        return it->second;
    };
}

PulseServerState playingFamilyState() {
    auto state = playingState();
    PulseSink headset;
    headset.index = 1;
    headset.name = "headset";
    headset.monitorSourceName = "headset.monitor";
    state.sinks.push_back(headset);
    auto input = [](quint32 index, quint32 sink, const char* pid) {
        PulseSinkInput i;
        i.index = index;
        i.sink = sink;
        i.properties = {{"application.process.id", pid}};
        return i;
    };
    state.sinkInputs.push_back(input(15, 0, "500"));
    state.sinkInputs.push_back(input(16, 1, "501")); // on the second output
    state.sinkInputs.push_back(input(17, 0, "998"));
    state.sinkInputs.push_back(input(18, 1, "")); // names no process
    return state;
}

std::vector<quint32> indicesOf(const std::vector<PulseCaptureTarget>& targets) {
    std::vector<quint32> out;
    for (const auto& t : targets) {
        EXPECT_EQ(t.source, t.sink == 0 ? "speakers.monitor" : "headset.monitor");
        out.push_back(t.sinkInput);
    }
    return out;
}

} // namespace

TEST(ProcessAudioTap, TapsTheGivenProcessesAndTheirDescendantsOrEverythingButItself) {
    const auto state = playingFamilyState();
    const auto parents = playingParents();
    struct Case {
        std::vector<qint64> pids;
        std::vector<quint32> inputs;
    };
    const std::vector<Case> cases{
        {{100, 101}, {10, 14, 15, 16}}, // with the child of 101 and the grandchild of 100
        {{101}, {14, 15}},
        {{300}, {13}},    // the process id only on its client
        {{500}, {15}},    // a child does not take its parent along
        {{555}, {}},
        {{}, {10, 11, 13, 14, 15, 16, 17, 18}}, // everything but 999, on every output
    };
    for (const auto& c : cases)
        EXPECT_EQ(indicesOf(ProcessAudioTap::targetsFor(state, c.pids, 999, parents)), c.inputs) << c.pids.size();

    EXPECT_TRUE(PlaybackStreams::hasClient(state, {101}, parents));
    EXPECT_FALSE(PlaybackStreams::hasClient(state, {555}, parents));
    // A torn reading that loops does not hang the walk.
    const PlaybackStreams::ParentLookup loop = [](qint64 pid) { return std::optional<qint64>(pid == 7 ? 8 : 7); };
    EXPECT_FALSE(PlaybackStreams::belongsTo(7, {100}, loop));
}

TEST(SystemAudioCapture, EverythingButItselfStreamByStreamOrTheDefaultOutput) {
    auto state = playingFamilyState();
    state.defaultSink = "speakers";
    state.ownClient = 4; // the connection of this program itself; its streams are left out too
    EXPECT_EQ(indicesOf(SystemAudioCapture::everythingBut(state, 999, true)),
              (std::vector<quint32>{10, 11, 14, 15, 16, 17, 18}));
    const auto monitor = SystemAudioCapture::everythingBut(state, 999, false);
    ASSERT_EQ(monitor.size(), 1u);
    EXPECT_EQ(monitor[0], PulseCaptureTarget{"speakers.monitor"});
}

TEST(SystemAudioCapture, StreamsTheServerPlaysForAModuleAreNoApplication) {
    // A loopback, a remap sink or a filter plays a copy of what applications play: recorded too,
    // each sound would be there twice. PulseAudio names the module; PipeWire's server may only tag
    // the stream.
    auto state = playingFamilyState();
    auto serverStream = [](quint32 index, quint32 ownerModule, PulseProperties properties) {
        PulseSinkInput i;
        i.index = index;
        i.sink = 1;
        i.ownerModule = ownerModule;
        i.properties = std::move(properties);
        return i;
    };
    state.sinkInputs.push_back(serverStream(20, 7, {}));                                   // module-loopback
    PulseSinkInput client = serverStream(23, 2, {}); // a client's stream names the protocol module
    client.client = 5;
    client.sink = 0;
    state.sinkInputs.push_back(client);
    state.sinkInputs.push_back(serverStream(21, 0xffffffffu, {{"pulse.module.id", "536870913"}}));
    state.sinkInputs.push_back(serverStream(22, 0xffffffffu, {{"node.link-group", "filter-chain-1"}}));
    const std::vector<quint32> applications{10, 11, 13, 14, 15, 16, 17, 18, 23};
    EXPECT_EQ(indicesOf(SystemAudioCapture::everythingBut(state, 999, true)), applications);
    EXPECT_EQ(indicesOf(ProcessAudioTap::targetsFor(state, {}, 999, playingParents())), applications);
}

TEST(SystemAudioCapture, RecordsTheNamedApplicationsByProcessOrSoundName) {
    const auto state = playingState();
    const std::vector<RunningApplication> running{{100, 1, "zoom", QString("us.zoom.xos")},
                                                  {200, 1, "firefox", std::nullopt}};
    // Zoom by its process (100) and by its voice engine's name (client of 13); 14 is another process.
    EXPECT_EQ(inputsOf(SystemAudioCapture::targetsFor(state, {"us.zoom.xos"}, running)), (std::vector<quint32>{10, 13}));
    EXPECT_TRUE(SystemAudioCapture::targetsFor(state, {"com.cisco.webexmeetingsapp"}, running).empty());
}

TEST(CaptureEngine, MeetingApplicationsByPlatform) {
    using P = MeetingLink::Platform;
    EXPECT_EQ(CaptureEngine::bundleIdentifiers(P::zoom), QStringList{"us.zoom.xos"});
    EXPECT_EQ(CaptureEngine::bundleIdentifiers(P::teams), (QStringList{"com.microsoft.teams2", "com.microsoft.teams"}));
    EXPECT_EQ(CaptureEngine::bundleIdentifiers(P::webex), (QStringList{"Cisco-Systems.Spark", "com.cisco.webexmeetingsapp"}));
    EXPECT_TRUE(CaptureEngine::bundleIdentifiers(P::meet).isEmpty());
    EXPECT_TRUE(CaptureEngine::bundleIdentifiers(P::other).isEmpty());
    EXPECT_TRUE(CaptureEngine::bundleIdentifiers(std::nullopt).isEmpty());
}

TEST(CaptureEngine, MeetingProcessesShareTheFamilyPrefix) {
    const auto app = [](qint64 pid, std::optional<QString> id) { return RunningApplication{pid, 1, "x", std::move(id)}; };
    const std::vector<RunningApplication> running{
        app(10, QString("com.microsoft.teams2")),        app(11, QString("com.microsoft.teams2.helper")),
        app(12, QString("com.microsoft.teams2.Renderer")), app(13, QString("com.microsoft.teamsX.other")),
        app(14, QString("com.microsoft.edgemac")),       app(15, std::nullopt),
        app(16, QString("com.microsoft.teams")),
    };
    auto sorted = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(CaptureEngine::meetingProcesses(running[0], running)), (std::vector<qint64>{10, 11, 12}));
    // Four parts: the first three form the prefix, and a plain prefix test admits "teamsX".
    EXPECT_EQ(sorted(CaptureEngine::meetingProcesses(app(16, QString("com.microsoft.teams.x")), running)),
              (std::vector<qint64>{10, 11, 12, 13, 16}));
    EXPECT_EQ(CaptureEngine::meetingProcesses(app(42, std::nullopt), running), (std::vector<qint64>{42}));
    EXPECT_EQ(CaptureEngine::meetingProcesses(app(43, QString("")), running), (std::vector<qint64>{43}));
}

TEST(CaptureEngine, MeetingProcessesAreThoseOfThisLoginSession) {
    // A process table of our own: pid → (session id, runtime folder); "-" leaves a file out.
    QTemporaryDir proc;
    const auto process = [&](qint64 pid, const char* session, const char* runtime) {
        QDir(proc.path()).mkpath(QString::number(pid));
        const QString dir = proc.filePath(QString::number(pid));
        if (std::string(session) != "-") {
            QFile f(dir + "/sessionid");
            f.open(QIODevice::WriteOnly);
            f.write(session);
        }
        QFile env(dir + "/environ");
        env.open(QIODevice::WriteOnly);
        env.write(QByteArray("HOME=/home/a") + '\0');
        if (std::string(runtime) != "-") env.write(QByteArray("XDG_RUNTIME_DIR=") + runtime + '\0');
    };
    process(1, "3", "/run/user/1000");         // this program
    process(2, "3", "/run/user/1000");         // same session
    process(3, "7", "/run/user/1000");         // another session of the same user
    process(4, "4294967295", "/run/user/1000"); // no session id: the runtime folder decides
    process(5, "-", "/tmp/other-runtime");
    process(6, "3", "-");
    using RunningApplications::loginSession;
    const auto own = loginSession(1, proc.path());
    ASSERT_TRUE(own);
    EXPECT_EQ(own->sessionId, 3u);
    EXPECT_EQ(own->runtimeDir, QByteArray("/run/user/1000"));
    EXPECT_FALSE(loginSession(99, proc.path())) << "not running";
    const auto same = [&](qint64 pid) {
        const auto other = loginSession(pid, proc.path());
        return other && RunningApplications::sameLoginSession(*own, *other);
    };
    EXPECT_TRUE(same(2));
    EXPECT_FALSE(same(3));
    EXPECT_TRUE(same(4));
    EXPECT_FALSE(same(5));
    EXPECT_TRUE(same(6)) << "the session id decides where both have one";

    const auto app = [](qint64 pid) { return RunningApplication{pid, 1, "zoom", QString("us.zoom.xos")}; };
    const std::vector<RunningApplication> running{app(2), app(3), app(4), app(5), app(6)};
    auto pids = CaptureEngine::meetingProcesses(app(3), running, same);
    std::sort(pids.begin(), pids.end());
    // The window owner found (3) counts whatever its session; its family only from this one.
    EXPECT_EQ(pids, (std::vector<qint64>{2, 3, 4, 6}));
}

TEST(MicrophonePicker, RowsPutVirtualDevicesAfterADivider) {
    using Row = MicrophonePicker::Row;
    const Row automatic{Row::Kind::item, "Automatic", ""};
    const Row divider{Row::Kind::divider, {}, {}};
    EXPECT_EQ(MicrophonePicker::rows({}), std::vector<Row>{automatic});
    EXPECT_EQ(MicrophonePicker::rows({virtualMic, aggregateMic}),
              (std::vector<Row>{automatic, divider, {Row::Kind::item, "Loopback", "virt"}, {Row::Kind::item, "Aggregate", "agg"}}));
    EXPECT_EQ(MicrophonePicker::rows({virtualMic, builtIn, usbMic}),
              (std::vector<Row>{automatic, divider, {Row::Kind::item, "MacBook Microphone", "builtin"},
                                {Row::Kind::item, "USB Mic", "usb"}, divider, {Row::Kind::item, "Loopback", "virt"}}));
    const auto twinA = dev("a", "Same", T::usb), twinB = dev("b", "Same", T::usb);
    const auto rows = MicrophonePicker::rows({twinA, twinB});
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2].tag, "a");
    EXPECT_EQ(rows[3].tag, "b");
}

TEST(AppIdentity, TableKnowsWhichApplicationsHaveALinuxClient) {
    EXPECT_TRUE(AppIdentity::forBundleIdentifier("us.zoom.xos")->hasLinuxClient);
    EXPECT_FALSE(AppIdentity::forBundleIdentifier("com.microsoft.teams2")->hasLinuxClient);
    EXPECT_FALSE(AppIdentity::forBundleIdentifier("com.cisco.webexmeetingsapp")->hasLinuxClient);
    EXPECT_EQ(AppIdentity::forExecutable("ZoomWebviewHost")->bundleIdentifier, "us.zoom.xos");
    EXPECT_EQ(AppIdentity::forExecutable("bash"), std::nullopt);
    const auto zoom = *AppIdentity::forBundleIdentifier("us.zoom.xos");
    EXPECT_TRUE(zoom.matchesSoundClient({{"application.name", "zoom voiceengine"}}));
    EXPECT_FALSE(zoom.matchesSoundClient({{"application.name", "Firefox"}}));
    EXPECT_FALSE(AppIdentity::forBundleIdentifier("com.microsoft.teams2")->matchesSoundClient({{"application.name", ""}}));
}

TEST(RunningApplications, ReadsProcessesAndNamesThemFromTheTable) {
    QTemporaryDir proc;
    auto addProcess = [&](qint64 pid, qint64 ppid, const QString& comm, const QString& exe) {
        const QString dir = proc.filePath(QString::number(pid));
        QDir().mkpath(dir);
        QFile stat(dir + "/stat");
        stat.open(QIODevice::WriteOnly);
        stat.write(QStringLiteral("%1 (%2) S %3 1 1").arg(pid).arg(comm).arg(ppid).toUtf8());
        QFile c(dir + "/comm");
        c.open(QIODevice::WriteOnly);
        c.write(comm.toUtf8() + "\n");
        if (!exe.isEmpty()) QFile::link(exe, dir + "/exe");
    };
    addProcess(40, 1, "zoom", "/opt/zoom/zoom");
    addProcess(41, 40, "ZoomWebviewHost", "/opt/zoom/ZoomWebviewHost (deleted)");
    addProcess(7, 1, "my (odd) name", "");
    QDir().mkpath(proc.filePath("self"));

    const auto all = RunningApplications::list(proc.path());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], (RunningApplication{7, 1, "my (odd) name", std::nullopt}));
    EXPECT_EQ(all[1], (RunningApplication{40, 1, "zoom", QString("us.zoom.xos")}));
    EXPECT_EQ(all[2], (RunningApplication{41, 40, "ZoomWebviewHost", QString("us.zoom.xos")}));
    EXPECT_EQ(RunningApplications::withBundleIdentifier("us.zoom.xos", proc.path()).size(), 2u);
    EXPECT_EQ(RunningApplications::forPid(41, proc.path())->parentPid, 40);
    EXPECT_EQ(RunningApplications::forPid(5, proc.path()), std::nullopt);

    // Registered identities count as well.
    AppIdentity::registerIdentity({"test.pemmo.odd", {"my (odd) name"}, {}, {}, true});
    EXPECT_EQ(RunningApplications::forPid(7, proc.path())->bundleIdentifier, "test.pemmo.odd");
    AppIdentity::unregisterIdentity("test.pemmo.odd");
}

TEST(LidState, AcpiLidButton) {
    QTemporaryDir root;
    EXPECT_FALSE(LidState::acpiLidClosed(root.path()));
    QDir().mkpath(root.filePath("LID0"));
    QFile f(root.filePath("LID0/state"));
    f.open(QIODevice::WriteOnly);
    f.write("state:      open\n");
    f.close();
    EXPECT_FALSE(LidState::acpiLidClosed(root.path()));
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("state:      closed\n");
    f.close();
    EXPECT_TRUE(LidState::acpiLidClosed(root.path()));
}

// Without a sound server the connection is tried again ever less often, so that an idle machine
// without one is not woken every second; one answer starts the count over.
TEST(PulseReconnect, WaitsDoubleFromOneSecondToAMinute) {
    using std::chrono::milliseconds;
    const std::pair<int, milliseconds> cases[] = {{0, milliseconds(1000)},  {1, milliseconds(2000)},
                                                  {2, milliseconds(4000)},  {5, milliseconds(32000)},
                                                  {6, milliseconds(60000)}, {7, milliseconds(60000)},
                                                  {40, milliseconds(60000)}};
    for (const auto& [failures, delay] : cases)
        EXPECT_EQ(PulseContext::reconnectDelay(failures), delay) << failures << " failures";
}
