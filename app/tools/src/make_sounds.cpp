/*
 * Turns a JSON list of sound descriptions into Ogg Vorbis files. MakeSounds reads the list and,
 * for an entry, has RenderSound compute float samples and WriteOgg encode them. RenderSound first
 * flattens a sequence into ordinary layer objects, appends the plain layers, and lets RenderLayer
 * add them one by one into a shared buffer before the peak is set. Wrong values are reported by
 * throwing with a path such as "hit.layers[2]", which MakeSounds turns into an error line and exit
 * code 1. Noise seeds come from layer positions and stream serials from names, so the same input
 * renders the same way again.
 */
#include "make_sounds.hpp"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <ostream>
#include <stdexcept>

namespace wispfall_tools {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr double kTau = 2.0 * std::numbers::pi;

// "where" is the path of the faulty object, so nested readers extend it before passing it on.
// Being noreturn, it also lets WaveOf end without returning a value.
[[noreturn]] void Bad(const std::string& where, const std::string& what) {
    throw std::invalid_argument(where + ": " + what);
}

// A missing key gives the fallback, but a key holding text or null is an error, so a typing slip
// in the value is not replaced by the default.
double Number(const json& obj, const char* key, double fallback, const std::string& where) {
    const auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    if (!it->is_number()) Bad(where, std::string("\"") + key + "\" must be a number, got " + it->dump());
    const double v = it->get<double>();
    if (!std::isfinite(v)) Bad(where, std::string("\"") + key + "\" must be finite");
    return v;
}

/// "A4" = 440 Hz; sharps as "C#4", flats as "Db4".
double NoteFrequency(const std::string& note, const std::string& where) {
    // Indexed by letter minus 'A', while octaves start at C, hence A maps to 9 and C to 0.
    static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (note.size() < 2 || note[0] < 'A' || note[0] > 'G') Bad(where, "not a note name: \"" + note + "\"");
    int semi = kSemis[note[0] - 'A'];
    std::size_t i = 1;
    if (note[i] == '#')
        ++semi, ++i;
    else if (note[i] == 'b')
        --semi, ++i;
    // At least one digit must follow the letter and its accidental, so "C#" fails here, and so
    // does a negative octave such as "A-1".
    if (i >= note.size() || note.find_first_not_of("0123456789", i) != std::string::npos)
        Bad(where, "not a note name: \"" + note + "\"");
    const int octave = std::stoi(note.substr(i));
    // MIDI numbering, where A4 is (4 + 1) * 12 + 9 = 69 and therefore gives exactly 440 Hz. A flat
    // may go below the octave: "Cb4" has semi -1 and becomes 59, the same pitch as "B3".
    const int midi = (octave + 1) * 12 + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// A note name wins over a plain frequency when a layer gives both; the number is then not even
// read.
double Frequency(const json& layer, const char* hz, const char* noteKey, double fallback,
                 const std::string& where) {
    if (layer.contains(noteKey)) {
        if (!layer[noteKey].is_string()) Bad(where, std::string("\"") + noteKey + "\" must be a note name");
        return NoteFrequency(layer[noteKey].get<std::string>(), where);
    }
    return Number(layer, hz, fallback, where);
}

// A xorshift generator: the whole state is one word, and a state of zero would stay zero for good,
// so it must be seeded with something else. Next maps the 32-bit value to -1..1 by dividing by
// 2^31 and subtracting 1.
struct Noise {
    std::uint32_t s;
    float Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s) / 2147483648.0f - 1.0f;
    }
};

// A misspelt field would otherwise be ignored and the sound come out quietly wrong.
void OnlyKnown(const json& obj, std::initializer_list<const char*> known, const std::string& where) {
    for (const auto& [key, value] : obj.items()) {
        bool ok = false;
        for (const char* k : known) ok = ok || key == k;
        if (!ok) Bad(where, "unknown field \"" + key + "\"");
    }
}

// Also used by SequenceLayers, since a track may carry layer fields that are copied to its notes.
// A new layer field must be added here or RenderLayer rejects it.
constexpr std::initializer_list<const char*> kLayerFields{
    "wave",  "freq",    "note",    "to",   "toNote",  "start",   "length",  "volume",   "attack",
    "decay", "sustain", "release", "duty", "lowpass", "vibrato", "tremolo", "arpeggio", "about"};

enum class Wave { Sine, Square, Triangle, Saw, Noise };

Wave WaveOf(const json& layer, const std::string& where) {
    const std::string w = layer.value("wave", std::string("sine"));
    if (w == "sine") return Wave::Sine;
    if (w == "square") return Wave::Square;
    if (w == "triangle") return Wave::Triangle;
    if (w == "saw") return Wave::Saw;
    if (w == "noise") return Wave::Noise;
    Bad(where, "\"wave\" must be sine, square, triangle, saw or noise, got \"" + w + "\"");
}

/// Attack to 1, decay to the sustain level, hold, release to 0 at the layer's end.
double Envelope(double t, double len, double attack, double decay, double sustain, double release) {
    double a = 1.0;
    if (t < attack)
        a = t / attack;
    else if (t < attack + decay)
        a = 1.0 - (1.0 - sustain) * (t - attack) / decay;
    else
        a = sustain;
    const double toEnd = len - t;
    if (release > 0.0 && toEnd < release) a *= std::max(0.0, toEnd / release);
    return a;
}

// Adds one layer to what is already in "out". Parameters are read and checked first, so a bad
// field throws before this layer has changed a sample.
void RenderLayer(const json& layer, int rate, double soundLength, bool loop, std::vector<float>& out,
                 std::uint32_t seed, const std::string& where) {
    if (!layer.is_object()) Bad(where, "a layer must be an object");
    OnlyKnown(layer, kLayerFields, where);
    const Wave wave = WaveOf(layer, where);
    const double start = Number(layer, "start", 0.0, where);
    // By default the layer lasts to the end of the sound. A start at or past that end makes the
    // default zero or negative, which the next check rejects.
    const double len = Number(layer, "length", soundLength - start, where);
    if (start < 0.0 || len <= 0.0)
        Bad(where, "\"start\" and \"length\" must place the layer inside the sound");
    const double f0 = Frequency(layer, "freq", "note", 440.0, where);
    // Without a target the end frequency equals the start, and the glide below becomes a constant
    // pitch.
    const double f1 = Frequency(layer, "to", "toNote", f0, where);
    // The glide raises f1 / f0 to a power, which needs both to be above zero.
    if (f0 <= 0.0 || f1 <= 0.0) Bad(where, "frequencies must be positive");
    const double volume = Number(layer, "volume", 0.5, where);
    // The floor of 0.1 ms on attack and decay keeps Envelope from dividing by zero when a
    // description asks for 0.
    const double attack = std::max(1e-4, Number(layer, "attack", 0.005, where));
    const double decay = std::max(1e-4, Number(layer, "decay", 0.1, where));
    const double sustain = Number(layer, "sustain", 1.0, where);
    const double release = Number(layer, "release", 0.02, where);
    const double duty = Number(layer, "duty", 0.5, where);
    const double lowpass = Number(layer, "lowpass", 0.0, where);
    double vibRate = 0.0, vibDepth = 0.0, tremRate = 0.0, tremDepth = 0.0, arpStep = 0.0;
    std::vector<double> arp;
    if (layer.contains("vibrato")) {
        vibRate = Number(layer["vibrato"], "rate", 5.0, where + ".vibrato");
        vibDepth = Number(layer["vibrato"], "depth", 0.3, where + ".vibrato");
    }
    if (layer.contains("tremolo")) {
        tremRate = Number(layer["tremolo"], "rate", 6.0, where + ".tremolo");
        tremDepth = Number(layer["tremolo"], "depth", 0.5, where + ".tremolo");
    }
    if (layer.contains("arpeggio")) {
        const json& a = layer["arpeggio"];
        arpStep = Number(a, "step", 0.05, where + ".arpeggio");
        if (!a.contains("notes") || !a["notes"].is_array() || a["notes"].empty())
            Bad(where + ".arpeggio", "\"notes\" must be a list of semitone offsets");
        for (const json& n : a["notes"]) {
            if (!n.is_number()) Bad(where + ".arpeggio", "\"notes\" must be numbers");
            arp.push_back(n.get<double>());
        }
        // The step divides the time when a note is picked, so zero cannot be allowed.
        if (arpStep <= 0.0) Bad(where + ".arpeggio", "\"step\" must be positive");
    }

    // Setting the lowest bit keeps the generator's state from being zero.
    Noise noise{seed | 1u};
    double phase = 0.0, lp = 0.0;
    // Coefficient of a one-pole low-pass filter. A cutoff of 1000 Hz at a rate of 22050 gives
    // about 0.25, so the output moves a quarter of the way to the input per sample. With no cutoff
    // it is 1 and the filter passes the signal unchanged.
    const double lpAlpha = lowpass > 0.0 ? 1.0 - std::exp(-kTau * lowpass / rate) : 1.0;
    const auto first = static_cast<long>(std::lround(start * rate));
    const auto count = static_cast<long>(std::lround(len * rate));
    const auto total = static_cast<long>(out.size());
    for (long i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The glide is exponential, so pitch moves by equal intervals in equal times: from 220 to
        // 880 Hz the halfway point is 440, not 550.
        double f = f0 * std::pow(f1 / f0, t / len);
        // The depth is in semitones, twelve to the octave; a depth of 12 would swing the pitch
        // between half and double.
        if (vibDepth != 0.0) f *= std::pow(2.0, vibDepth * std::sin(kTau * vibRate * t) / 12.0);
        // The offsets repeat in a cycle. With a step of 0.05 s, t = 0.12 gives index 2, the third
        // offset, and a list of three starts again at 0.15 s.
        if (!arp.empty()) f *= std::pow(2.0, arp[static_cast<std::size_t>(t / arpStep) % arp.size()] / 12.0);
        // Phase is counted in cycles and accumulated, not computed from t, so a changing frequency
        // bends the wave without a jump. Dropping the whole part keeps it in 0..1, the range the
        // shapes below expect.
        phase += f / rate;
        phase -= std::floor(phase);
        double s = 0.0;
        switch (wave) {
            case Wave::Sine:
                s = std::sin(kTau * phase);
                break;
            case Wave::Square:
                // "duty" is the share of a cycle spent high: 0.25 gives a quarter high and three
                // quarters low.
                s = phase < duty ? 0.8 : -0.8;
                break;
            case Wave::Triangle:
                // Starts at 1 for phase 0, falls to -1 at 0.5 and climbs back to 1.
                s = 4.0 * std::abs(phase - 0.5) - 1.0;
                break;
            case Wave::Saw:
                s = 0.8 * (2.0 * phase - 1.0);
                break;
            case Wave::Noise:
                // Noise takes no account of the phase, so frequency, vibrato and arpeggio do not
                // change it; the low-pass filter does.
                s = noise.Next();
                break;
        }
        lp += lpAlpha * (s - lp);
        s = lp;
        double a = Envelope(t, len, attack, decay, sustain, release);
        // The gain swings between 1 and 1 - depth, starting at 1. A depth of 0.5 dips to half
        // volume.
        if (tremDepth != 0.0) a *= 1.0 - tremDepth * 0.5 * (1.0 - std::cos(kTau * tremRate * t));
        long at = first + i;
        if (at >= total) {
            // A sound that does not loop drops whatever runs past its end. Leaving the loop is
            // enough, because "at" only grows.
            if (!loop) break;
            at %= total;  // a loop's tails come round to its start, so the seam is inaudible
        }
        out[static_cast<std::size_t>(at)] += static_cast<float>(s * a * volume);
    }
}

/// A step sequence turned into layers: each track's notes are tokens, one per step; "." rests
/// "-" holds the previous note one more step, "x" is an unpitched hit.
std::vector<json> SequenceLayers(const json& seq, double& length, const std::string& where) {
    const double bpm = Number(seq, "bpm", 120.0, where);
    const double perBeat = Number(seq, "stepsPerBeat", 2.0, where);
    if (bpm <= 0.0 || perBeat <= 0.0) Bad(where, "\"bpm\" and \"stepsPerBeat\" must be positive");
    // Seconds per step: 120 beats a minute with 2 steps per beat gives 0.25.
    const double step = 60.0 / bpm / perBeat;
    if (!seq.contains("tracks") || !seq["tracks"].is_array()) Bad(where, "\"tracks\" must be a list");
    std::vector<json> layers;
    std::size_t steps = 0;
    for (std::size_t ti = 0; ti < seq["tracks"].size(); ++ti) {
        const json& track = seq["tracks"][ti];
        const std::string tw = where + ".tracks[" + std::to_string(ti) + "]";
        if (!track.is_object() || !track.contains("notes") || !track["notes"].is_string())
            Bad(tw, "\"notes\" must be a string");
        for (const auto& [key, value] : track.items())
            if (key != "notes" && key != "gate" &&
                std::find(kLayerFields.begin(), kLayerFields.end(), key) == kLayerFields.end())
                Bad(tw, "unknown field \"" + key + "\"");
        std::vector<std::string> tokens;
        const std::string notes = track["notes"].get<std::string>();
        // Splits on spaces and bars alike. Empty pieces are skipped, so "A4 | C5" is two tokens
        // and a bar takes no time of its own.
        for (std::size_t p = 0; p < notes.size();) {
            const std::size_t q = notes.find_first_of(" |", p);
            const std::string tok = notes.substr(p, q == std::string::npos ? std::string::npos : q - p);
            if (!tok.empty()) tokens.push_back(tok);
            if (q == std::string::npos) break;
            p = q + 1;
        }
        steps = std::max(steps, tokens.size());
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            // Holds are consumed by the note before them, so a "-" that opens a track or follows a
            // rest is just silence.
            if (tokens[i] == "." || tokens[i] == "-") continue;
            // Counts the note's own step plus the holds after it. At 0.25 s a step, "A4 - -" lasts
            // 3 steps, and the default gate of 0.9 makes the layer 0.675 s long, leaving a small
            // gap before the next note.
            std::size_t hold = 1;
            while (i + hold < tokens.size() && tokens[i + hold] == "-") ++hold;
            json layer = track;
            // "notes" and, further down, "gate" belong to the track and must go, as RenderLayer
            // refuses fields it does not know.
            layer.erase("notes");
            if (tokens[i] != "x") layer["note"] = tokens[i];  // "x": a hit with no pitch (noise)
            layer["start"] = static_cast<double>(i) * step;
            layer["length"] = static_cast<double>(hold) * step * Number(track, "gate", 0.9, tw);
            layer.erase("gate");
            layers.push_back(std::move(layer));
        }
    }
    // Rests and holds at the end count too, so a track can be padded to set the length of a loop.
    length = static_cast<double>(steps) * step;
    return layers;
}

}  // namespace

std::vector<float> RenderSound(const json& sound, int sampleRate, const std::string& name) {
    if (!sound.is_object()) Bad(name, "a sound must be an object");
    OnlyKnown(sound, {"length", "loop", "peak", "quality", "layers", "sequence", "about"}, name);
    if (sound.contains("sequence")) {
        if (!sound["sequence"].is_object()) Bad(name, "\"sequence\" must be an object");
        OnlyKnown(sound["sequence"], {"bpm", "stepsPerBeat", "tracks"}, name + ".sequence");
    }
    const bool loop = sound.value("loop", false);
    double length = Number(sound, "length", 0.0, name);
    std::vector<json> layers;
    if (sound.contains("sequence")) {
        double seqLength = 0.0;
        layers = SequenceLayers(sound["sequence"], seqLength, name + ".sequence");
        // A length given by the sound itself takes precedence over that of the sequence.
        if (length <= 0.0) length = seqLength;
    }
    if (sound.contains("layers")) {
        if (!sound["layers"].is_array()) Bad(name, "\"layers\" must be a list");
        // Plain layers go after those of the sequence, and error paths number them in this
        // combined order.
        for (const json& l : sound["layers"]) layers.push_back(l);
    }
    // This also catches a sequence without any tokens, whose length is 0, before the buffer is
    // sized from it.
    if (length <= 0.0 || length > 30.0) Bad(name, "\"length\" must be between 0 and 30 seconds");
    if (layers.empty()) Bad(name, "a sound needs \"layers\" or a \"sequence\"");
    std::vector<float> out(static_cast<std::size_t>(std::lround(length * sampleRate)), 0.0f);
    // The seed depends on the layer's position: two noise layers get different noise, while
    // another run gets the same. Reordering layers therefore changes how their noise sounds.
    for (std::size_t i = 0; i < layers.size(); ++i)
        RenderLayer(layers[i], sampleRate, length, loop, out, 0x9E3779B9u * static_cast<std::uint32_t>(i + 1),
                    name + ".layers[" + std::to_string(i) + "]");
    // Normalised to a fixed peak: no clipping, and every sound as loud as its "peak" says.
    const double peak = Number(sound, "peak", 0.7, name);
    float m = 0.0f;
    for (float s : out) m = std::max(m, std::abs(s));
    // Stops before the division below would blow up a mix that is practically zero.
    if (m <= 1e-6f) Bad(name, "renders to silence");
    // A mix that reaches 1.4 with a peak of 0.7 is scaled by 0.5; a quiet one is raised in the
    // same way.
    const float g = static_cast<float>(peak) / m;
    for (float& s : out) s *= g;
    if (!loop) {  // a few milliseconds of fade so a cut-off tail does not click
        // A 200th of a second, 110 samples at 22050 Hz, or the whole sound if it is shorter. The
        // last sample is multiplied by 0. Loops skip this, since the fade would be heard as a dip
        // at the seam.
        const std::size_t fade =
            std::min<std::size_t>(out.size(), static_cast<std::size_t>(sampleRate / 200));
        for (std::size_t i = 0; i < fade; ++i) out[out.size() - 1 - i] *= static_cast<float>(i) / fade;
    }
    return out;
}

void WriteOgg(const fs::path& file, const std::vector<float>& samples, int sampleRate, float quality,
              int serial) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 1, sampleRate, quality) != 0) {
        // Nothing but the info struct exists yet, so it is the only thing to release before
        // throwing.
        vorbis_info_clear(&vi);
        throw std::runtime_error(file.string() + ": the Vorbis encoder refuses " +
                                 std::to_string(sampleRate) + " Hz at quality " + std::to_string(quality));
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "ENCODER", "wispfall-tools make-sounds");
    vorbis_comment_add_tag(&vc, "LICENSE", "CC0-1.0");
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);  // fixed serial: regenerating gives the same bytes

    // Encoding goes to a neighbour of the target, so an existing sound stays whole until its
    // replacement is complete.
    const fs::path tmp = file.string() + ".tmp";
    std::ofstream outFile(tmp, std::ios::binary | std::ios::trunc);
    auto put = [&](const ogg_page& pg) {
        outFile.write(reinterpret_cast<const char*>(pg.header), pg.header_len);
        outFile.write(reinterpret_cast<const char*>(pg.body), pg.body_len);
    };
    ogg_packet header, comm, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comm);
    ogg_stream_packetin(&os, &code);
    // Flushing forces the three header packets out now, so the audio begins on a fresh page as Ogg
    // Vorbis requires.
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) put(og);

    std::size_t at = 0;
    bool eos = false;
    while (!eos) {
        const std::size_t n = std::min<std::size_t>(1024, samples.size() - at);
        // Reporting zero samples tells the encoder that the input has ended. It then marks its
        // last packet, and the page that carries the mark ends the outer loop.
        if (n == 0) {
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(at), n, buf[0]);
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n;
        }
        // One chunk of input may complete no block or several, so blocks, packets and pages are
        // each drained before more samples are fed.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
                ogg_stream_packetin(&os, &op);
                while (!eos && ogg_stream_pageout(&os, &og) != 0) {
                    put(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    // Released in reverse order of dependence: the block refers to the DSP state, which refers to
    // the info struct.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    // Flushing first brings out errors still hidden in the buffer. Stream failures stick, so this
    // single test also covers a file that could not be opened and the writes made through put.
    outFile.flush();
    const bool ok = static_cast<bool>(outFile);
    outFile.close();
    std::error_code ec;
    if (!ok) {
        fs::remove(tmp, ec);
        throw std::runtime_error(file.string() + ": cannot write the sound file");
    }
    fs::rename(tmp, file, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw std::runtime_error(file.string() + ": cannot replace the sound file: " + ec.message());
    }
}

// Works through the list in order and stops at the first failure; files written before it stay in
// place.
int MakeSounds(const fs::path& assets, const std::string& only, std::ostream& out, std::ostream& err) {
    const fs::path list = assets / "Audio" / "sounds.json";
    json doc;
    try {
        std::ifstream in(list);
        if (!in) {
            err << list.string() << ": cannot open the sound list\n";
            return 1;
        }
        doc = json::parse(in, nullptr, true, /*ignore_comments=*/true);
    } catch (const json::exception& e) {
        err << list.string() << ": not valid JSON: " << e.what() << '\n';
        return 1;
    }
    if (!doc.is_object() || !doc.contains("sounds") || !doc["sounds"].is_object()) {
        err << list.string() << ": needs a \"sounds\" object\n";
        return 1;
    }
    const int rate = doc.value("sampleRate", 22050);
    const float quality = doc.value("quality", 0.0f);
    int written = 0;
    for (const auto& [name, sound] : doc["sounds"].items()) {
        // The stream serial comes from the name, so regenerating one sound leaves the bytes of
        // the others (and of itself, when its parameters did not change) as they were.
        std::uint32_t serial = 2166136261u;
        for (char ch : name) serial = (serial ^ static_cast<unsigned char>(ch)) * 16777619u;
        // Filtering comes before the name check, so a bad name elsewhere in the list does not
        // block regenerating one sound.
        if (!only.empty() && name != only) continue;
        // The name becomes part of the output path, and these forms could lead out of the Audio
        // folder. Subfolders such as "ui/click" are fine and are created below.
        if (name.find("..") != std::string::npos || name.empty() || name.front() == '/') {
            err << list.string() << ": sound name \"" << name << "\" must be a relative path inside Audio\n";
            return 1;
        }
        const fs::path file = assets / "Audio" / (name + ".ogg");
        try {
            const std::vector<float> samples = RenderSound(sound, rate, name);
            fs::create_directories(file.parent_path());
            // A sound's own quality replaces that of the list. The mask on the serial clears the
            // top bit, so the conversion to int is not negative.
            WriteOgg(file, samples, rate, sound.value("quality", quality),
                     static_cast<int>(serial & 0x7FFFFFFF));
        } catch (const std::exception& e) {
            err << list.string() << ": " << e.what() << '\n';
            return 1;
        }
        out << "wrote " << file.string() << " (" << fs::file_size(file) / 1024 << " KiB)\n";
        ++written;
    }
    // A filter that matched nothing is an error, probably a mistyped name, whereas an empty list
    // without a filter succeeds.
    if (!only.empty() && written == 0) {
        err << list.string() << ": no sound named \"" << only << "\"\n";
        return 1;
    }
    return 0;
}

}  // namespace wispfall_tools
