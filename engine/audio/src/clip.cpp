// Reading clip files: only what the mixer needs (length and format) is taken here; the
// backend decodes the samples. Ogg Vorbis goes through libvorbisfile; WAV is a few fixed
// headers, read by hand because no library we ship reads them without also opening a device.
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstring>
#include <fstream>

#include "engine/audio/audio.hpp"
#include "engine/console.hpp"
#include "engine/paths.hpp"

namespace engine {
namespace fs = std::filesystem;

namespace {

struct Registry {
    std::vector<std::unique_ptr<AudioClip>> clips;
    std::vector<std::string> failed;  // names already reported
    fs::path assets;                  // the folder the clips were read from
    // Forgotten clips stay allocated (with no id, so they never play): sources and fronts may
    // still hold pointers to them.
    std::vector<std::unique_ptr<AudioClip>> retired;
};

Registry& Reg() {
    static Registry r;
    return r;
}

std::uint32_t U32(const unsigned char* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t U16(const unsigned char* p) {
    return std::uint16_t(p[0] | p[1] << 8);
}

AudioClip ReadWav(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw LoadError(file.string() + ": cannot open the audio clip");
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        throw LoadError(file.string() + ": not a WAV file (no RIFF/WAVE header)");
    int channels = 0, rate = 0, bits = 0, format = 0;
    std::uint64_t dataBytes = 0;
    bool haveData = false;
    unsigned char head[8];
    while (in.read(reinterpret_cast<char*>(head), 8)) {
        const std::uint32_t size = U32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            unsigned char fmt[16];
            if (size < 16 || !in.read(reinterpret_cast<char*>(fmt), 16))
                throw LoadError(file.string() + ": WAV format chunk is cut short");
            format = U16(fmt);
            channels = U16(fmt + 2);
            rate = static_cast<int>(U32(fmt + 4));
            bits = U16(fmt + 14);
            in.seekg(static_cast<std::streamoff>(size - 16 + (size & 1)), std::ios::cur);
        } else if (std::memcmp(head, "data", 4) == 0) {
            dataBytes = size;
            haveData = true;
            break;
        } else {
            in.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
        }
    }
    if (format == 0) throw LoadError(file.string() + ": WAV file has no format chunk");
    if (format != 1 && format != 3 && format != 0xFFFE)
        throw LoadError(file.string() + ": WAV sample format " + std::to_string(format) +
                        " is not supported (PCM or float only)");
    if (channels < 1 || channels > 2 || rate < 8000 || rate > 192000 ||
        (bits != 8 && bits != 16 && bits != 32))
        throw LoadError(file.string() + ": WAV format out of range (" + std::to_string(channels) +
                        " channels, " + std::to_string(rate) + " Hz, " + std::to_string(bits) + " bits)");
    if (!haveData || dataBytes == 0) throw LoadError(file.string() + ": WAV file has no samples");
    AudioClip clip;
    clip.file = file;
    clip.channels = channels;
    clip.sampleRate = rate;
    clip.length = static_cast<double>(dataBytes) / (channels * (bits / 8)) / rate;
    return clip;
}

AudioClip ReadOgg(const fs::path& file) {
    OggVorbis_File vf;
    const int rc = ov_fopen(file.c_str(), &vf);
    if (rc != 0) {
        const char* why = rc == OV_ENOTVORBIS   ? "not an Ogg Vorbis file"
                          : rc == OV_EREAD      ? "cannot read the file"
                          : rc == OV_EVERSION   ? "unsupported Vorbis version"
                          : rc == OV_EBADHEADER ? "broken Vorbis header"
                                                : "cannot decode the file";
        throw LoadError(file.string() + ": " + why);
    }
    const vorbis_info* info = ov_info(&vf, -1);
    const ogg_int64_t samples = ov_pcm_total(&vf, -1);
    AudioClip clip;
    clip.file = file;
    clip.channels = info ? info->channels : 0;
    clip.sampleRate = info ? static_cast<int>(info->rate) : 0;
    ov_clear(&vf);
    if (clip.channels < 1 || clip.channels > 2 || clip.sampleRate <= 0 || samples <= 0)
        throw LoadError(file.string() + ": Ogg Vorbis stream has no usable samples");
    clip.length = static_cast<double>(samples) / clip.sampleRate;
    return clip;
}

}  // namespace

AudioClip AudioClips::Read(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw LoadError(file.string() + ": audio clip not found");
    const std::string ext = file.extension().string();
    if (ext == ".wav") return ReadWav(file);
    if (ext == ".ogg") return ReadOgg(file);
    throw LoadError(file.string() + ": audio clips are .ogg or .wav files");
}

namespace {

// What can be told of a clip without unpacking its stream: the file is there, has a clip's
// extension and starts as an Ogg file does. A WAV file's header is a few fixed bytes, so it is
// read whole (Ready); an Ogg file stays Pending until it is played or its length is asked.
AudioClip Peek(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw LoadError(file.string() + ": audio clip not found");
    const std::string ext = file.extension().string();
    if (ext == ".wav") return ReadWav(file);
    if (ext != ".ogg") throw LoadError(file.string() + ": audio clips are .ogg or .wav files");
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    if (!in) throw LoadError(file.string() + ": cannot read the file");
    if (!in.read(magic, 4) || std::memcmp(magic, "OggS", 4) != 0)
        throw LoadError(file.string() + ": not an Ogg Vorbis file");
    AudioClip clip;
    clip.file = file;
    clip.state = AudioClip::State::Pending;
    return clip;
}

}  // namespace

const AudioClip* AudioClips::Get(std::string_view name) {
    Registry& r = Reg();
    if (r.assets != Paths::AssetsPath()) {  // another assets folder: its clips are other files
        Clear();
        r.assets = Paths::AssetsPath();
    }
    for (const auto& c : r.clips)
        if (c->name == name) return c.get();
    for (const auto& f : r.failed)
        if (f == name) return nullptr;
    const fs::path base = Paths::AssetsPath() / "Audio";
    fs::path file;
    std::error_code ec;
    for (const char* ext : {".ogg", ".wav"}) {
        fs::path candidate = base / (std::string(name) + ext);
        if (fs::exists(candidate, ec)) {
            file = candidate;
            break;
        }
    }
    if (file.empty()) file = base / (std::string(name) + ".ogg");  // named in the error
    const bool ahead = Audio::Backend().WantsClipsAhead();
    try {
        if (name.empty()) throw LoadError("AudioSource: no clip is set");
        auto clip = std::make_unique<AudioClip>(ahead ? Read(file) : Peek(file));
        clip->name = std::string(name);
        clip->id = static_cast<int>(r.clips.size());
        r.clips.push_back(std::move(clip));
    } catch (const LoadError& e) {
        Console::Error(e.what());
        r.failed.emplace_back(name);
        return nullptr;
    }
    AudioClip* loaded = r.clips.back().get();
    // A clip the device refuses stays registered (ids stay dense) but never plays.
    if (loaded->state == AudioClip::State::Ready) Audio::Prepare(*loaded);
    return loaded;
}

bool AudioClips::Load(const AudioClip& clip) {
    if (clip.state == AudioClip::State::Failed) return false;
    Registry& r = Reg();
    // Only a registered clip is read (a forgotten one has no id and never plays).
    if (clip.id < 0 || static_cast<std::size_t>(clip.id) >= r.clips.size() ||
        r.clips[static_cast<std::size_t>(clip.id)].get() != &clip)
        return false;
    AudioClip& c = *r.clips[static_cast<std::size_t>(clip.id)];
    if (c.state == AudioClip::State::Pending) {
        try {
            const AudioClip read = Read(c.file);
            c.length = read.length;
            c.sampleRate = read.sampleRate;
            c.channels = read.channels;
            c.state = AudioClip::State::Ready;
        } catch (const LoadError& e) {
            // Reported once; the clip stays registered (ids stay dense) and silent.
            Console::Error(e.what());
            c.state = AudioClip::State::Failed;
            return false;
        }
    }
    return Audio::Prepare(c);
}

double AudioClip::Length() const {
    if (state == State::Pending) AudioClips::Load(*this);
    return length;
}

const std::vector<std::unique_ptr<AudioClip>>& AudioClips::All() {
    return Reg().clips;
}

void AudioClips::Clear() {
    Audio::StopAll();
    Registry& r = Reg();
    for (auto& c : r.clips) {
        c->id = -1;
        r.retired.push_back(std::move(c));
    }
    r.clips.clear();
    r.failed.clear();
}

}  // namespace engine
