/*
 * Writes spectra and their fits to an HDF5 file in the BLS layout. writeBlsFile creates a hidden
 * temporary file beside the target. writeTree adds the root group and splits the spectra into one
 * measure group per (channel count, scan amplitude) pair. writeMeasure writes each group's
 * attributes, counts and frequency axis, and writeTreatment adds the fit columns. Every failing
 * library call goes through check, which throws a WriteError that writeBlsFile catches, while
 * Handle objects close all open identifiers as the exception unwinds. Only a complete file is
 * renamed over the target; otherwise the temporary file is removed.
 */
#include "analysis/bls_export.h"

#include <hdf5.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "analysis/fit_models.h"

namespace {

namespace fs = std::filesystem;

// Paths to and from the UTF-8 text the program keeps them in.
fs::path pathOf(const std::string& text) {
    // Building a u8string makes the bytes count as UTF-8 whatever the platform's narrow encoding.
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string textOf(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// About 2.3548: the ratio of a Gaussian's full width at half maximum to its standard width.
const double kGaussFwhm = 2.0 * std::sqrt(2.0 * std::log(2.0));

std::string number(double v) {
    char text[64];
    // %G keeps six significant digits: 2.5 gives "2.5", and 1234567 gives "1.23457E+06".
    std::snprintf(text, sizeof text, "%G", v);
    return text;
}

std::string number(long long v) {
    return std::to_string(v);
}

// Text of the station (Latin-1) as UTF-8, which the attributes must hold.
std::string utf8(const std::string& text) {
    std::string out;
    // Bytes below 0x80 are copied; any other becomes two bytes, so 0xE9 becomes 0xC3 0xA9.
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Every handle closes itself, so a failure half-way leaves nothing open.
class Handle {
public:
    using Closer = herr_t (*)(hid_t);
    // A negative id, which failed library calls return, marks a handle that closes nothing.
    Handle(hid_t id, Closer closer) : id_(id), closer_(closer) {}
    // The source gives up its id, so exactly one handle closes it; this is what lets textType and
    // group return handles.
    Handle(Handle&& other) noexcept : id_(other.id_), closer_(other.closer_) { other.id_ = -1; }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&&) = delete;
    ~Handle() {
        if (id_ >= 0) {
            closer_(id_);
        }
    }
    hid_t get() const { return id_; }
    bool ok() const { return id_ >= 0; }

private:
    hid_t id_;
    Closer closer_;
};

struct WriteError {
    std::string what;
};

void check(bool ok, const std::string& what) {
    if (!ok) {
        // Unwinds to writeBlsFile, closing each Handle on the way.
        throw WriteError{what};
    }
}

Handle textType() {
    // A variable-length UTF-8 string type, shared by attributes and text datasets.
    Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
    check(type.ok() && H5Tset_size(type.get(), H5T_VARIABLE) >= 0 &&
              H5Tset_cset(type.get(), H5T_CSET_UTF8) >= 0,
          "string type");
    return type;
}

void attribute(hid_t object, const std::string& name, const std::string& value) {
    Handle type = textType();
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    // Creating an attribute that already exists on the object fails and throws.
    Handle attr(H5Acreate2(object, name.c_str(), type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT),
                H5Aclose);
    check(attr.ok(), "attribute " + name);
    // Values are treated as Latin-1 text and converted; ASCII literals pass unchanged.
    const std::string text = utf8(value);
    const char* p = text.c_str();
    // Variable-length strings are written through the address of a char pointer.
    check(H5Awrite(attr.get(), type.get(), &p) >= 0, "attribute " + name);
}

Handle group(hid_t parent, const std::string& name, const std::string& type) {
    Handle g(H5Gcreate2(parent, name.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose);
    check(g.ok(), "group " + name);
    // Every group carries its Brillouin_type tag.
    attribute(g.get(), "Brillouin_type", type);
    return g;
}

template <class T>
void dataset(hid_t parent, const std::string& name, const std::string& type,
             const std::vector<hsize_t>& dims, const std::vector<T>& values) {
    Handle space(H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr), H5Sclose);
    // uint32 data are stored as 32-bit little-endian integers and every other type as 64-bit
    // little-endian floats; the library converts from the native memory type.
    const bool counts = std::is_same_v<T, std::uint32_t>;
    Handle d(H5Dcreate2(parent, name.c_str(), counts ? H5T_STD_U32LE : H5T_IEEE_F64LE, space.get(),
                        H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
             H5Dclose);
    check(d.ok(), "dataset " + name);
    check(H5Dwrite(d.get(), counts ? H5T_NATIVE_UINT32 : H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL,
                   H5P_DEFAULT, values.data()) >= 0,
          "dataset " + name);
    attribute(d.get(), "Brillouin_type", type);
}

void textDataset(hid_t parent, const std::string& name, const std::string& type,
                 const std::vector<std::string>& values, const std::string& units) {
    const hsize_t n = values.size();
    Handle space(H5Screate_simple(1, &n, nullptr), H5Sclose);
    Handle t = textType();
    Handle d(H5Dcreate2(parent, name.c_str(), t.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT,
                        H5P_DEFAULT),
             H5Dclose);
    check(d.ok(), "dataset " + name);
    // All converted strings are made before any pointer is taken, since growing texts could move
    // strings whose c_str pointers were already collected.
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    for (const std::string& v : values) {
        texts.push_back(utf8(v));
    }
    for (const std::string& v : texts) {
        pointers.push_back(v.c_str());
    }
    check(H5Dwrite(d.get(), t.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, pointers.data()) >= 0,
          "dataset " + name);
    attribute(d.get(), "Brillouin_type", type);
    attribute(d.get(), "Units", units);
}

std::string groupName(std::string name, std::set<std::string>& used) {
    // A '/' would separate path components in HDF5, so it becomes '_'.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    if (name.empty() || name == "." || name == "..") {
        name = "Measure";
    }
    std::string candidate = name;
    // Repeated names get a counter: "a/b" twice yields "a_b" and "a_b (2)".
    for (int k = 2; used.count(candidate) != 0; ++k) {
        candidate = name + " (" + std::to_string(k) + ")";
    }
    used.insert(candidate);
    return candidate;
}

const char* linewidthDefinition(int model) {
    return model == kModelGaussian
               ? "Full width at half maximum: 2 sqrt(2 ln 2) times the fitted Gaussian width"
               : "Full width at half maximum: 2 Gamma, twice the fitted half width";
}

double linewidth(int model, double gamma) {
    // A Gaussian width of 1 gives about 2.3548; any other model gives 2 × |gamma|. Errors pass
    // through the same linear scale.
    return (model == kModelGaussian ? kGaussFwhm : 2.0) * std::fabs(gamma);
}

// One standard deviation of the peak height from the parameters' errors, taken independent.
double peakHeightError(int model, const std::array<double, 5>& p, const std::array<double, 5>& e) {
    double variance = 0;
    // Central differences over area, centre and width (parameters 2 to 4); parameters 0 and 1 do
    // not enter the height.
    for (std::size_t k = 2; k <= 4; ++k) {
        // The step is a millionth of the parameter, or 1e-9 when the parameter is 0.
        const double step = std::fabs(p[k]) > 0 ? std::fabs(p[k]) * 1e-6 : 1e-9;
        std::array<double, 5> up = p;
        std::array<double, 5> down = p;
        up[k] += step;
        down[k] -= step;
        const double d = (LinePeakHeight(model, up[2], up[3], up[4]) -
                          LinePeakHeight(model, down[2], down[3], down[4])) /
                         (2 * step);
        // Independent errors add as (dH/dp)² e², and the square root of the sum is returned.
        variance += d * d * e[k] * e[k];
    }
    return std::sqrt(variance);
}

void writeTreatment(hid_t measure, const std::vector<const BlsSpectrum*>& members,
                    const BlsFitDescription& fits, bool batch) {
    const std::string name = "Fit " + fits.modelName;
    Handle t = group(measure, name, "Treatment");
    attribute(t.get(), "PROCESS.Model", fits.modelName);
    attribute(t.get(), "PROCESS.Fit_Range_(GHz)", fits.range);
    attribute(t.get(), "PROCESS.Linewidth_Definition", linewidthDefinition(fits.model));
    attribute(t.get(), "PROCESS.Amplitude_Definition",
              "Peak height of the fitted line above the baseline" +
                  std::string(fits.model == kModelConvolvedDho ? ", before convolution" : ""));
    attribute(t.get(), "PROCESS.Errors", "One standard deviation");
    attribute(t.get(), "PROCESS.Software", "KAVRO station fit engine (Levenberg-Marquardt)");
    if (fits.model == kModelConvolvedDho) {
        attribute(t.get(), "PROCESS.Subdivision", number(static_cast<long long>(fits.subdivision)));
    }
    const std::size_t n = members.size();
    std::map<std::string, std::vector<double>> columns;
    const char* names[] = {"Shift",     "Shift error",     "Linewidth",    "Linewidth error",
                           "Amplitude", "Amplitude error", "Area",         "Area error",
                           "Baseline",  "Baseline error",  "Reduced chi2", "Iterations"};
    // Every cell starts as NaN. A spectrum without a fit stays NaN throughout, and one whose fit
    // did not converge gets only its iteration count.
    for (const char* c : names) {
        columns[c].assign(n, kNaN);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto& fit = members[i]->fit;
        if (!fit) {
            continue;
        }
        columns["Iterations"][i] = fit->iterations;
        if (!fit->converged) {
            continue;
        }
        const auto& p = fit->parameters;
        const auto& e = fit->errors;
        columns["Shift"][i] = p[3];
        columns["Shift error"][i] = e[3];
        columns["Linewidth"][i] = linewidth(fits.model, p[4]);
        columns["Linewidth error"][i] = linewidth(fits.model, e[4]);
        columns["Amplitude"][i] = LinePeakHeight(fits.model, p[2], p[3], p[4]);
        columns["Amplitude error"][i] = peakHeightError(fits.model, p, e);
        columns["Area"][i] = p[2];
        columns["Area error"][i] = e[2];
        columns["Baseline"][i] = p[1];
        columns["Baseline error"][i] = e[1];
        columns["Reduced chi2"][i] = fit->reducedChisq;
    }
    // Columns missing from this table are written with type "Other".
    const std::map<std::string, std::string> types = {
        {"Shift", "Shift"},         {"Shift error", "Shift_err"},
        {"Linewidth", "Linewidth"}, {"Linewidth error", "Linewidth_err"},
        {"Amplitude", "Amplitude"}, {"Amplitude error", "Amplitude_err"}};
    for (const char* c : names) {
        const auto it = types.find(c);
        dataset(t.get(), c, it != types.end() ? it->second : "Other", {n}, columns[c]);
    }
    // Only a single-spectrum measure also gets the fit's summary as attributes; a batch keeps it
    // in the columns.
    if (!batch && members.front()->fit) {
        const RegionFitResult& r = *members.front()->fit;
        attribute(t.get(), "PROCESS.Reduced_Chi2", number(r.reducedChisq));
        attribute(t.get(), "PROCESS.Iterations", number(static_cast<long long>(r.iterations)));
        // When the fit did not converge, its failure text becomes the status.
        attribute(t.get(), "PROCESS.Status", r.converged ? "converged" : r.failure);
    }
}

void writeMeasure(hid_t root, const std::string& name,
                  const std::vector<const BlsSpectrum*>& members, const BlsFitDescription* fits,
                  double rootWavelength) {
    // Group-wide attributes come from the first member; the grouping makes all members share
    // channels and scan amplitude.
    Handle m = group(root, name, "Measure");
    const CKavroSpectrum& first = members.front()->spectrum;
    const std::size_t channels = first.channels;
    const std::size_t n = members.size();
    const bool batch = n > 1;
    attribute(m.get(), "MEASURE.Sample", first.sampleName);
    attribute(m.get(), "MEASURE.Date_of_measure", members.front()->dateOfMeasure);
    // Exposure is channel time times channels: 0.01 s × 512 channels gives 5.12 s.
    attribute(m.get(), "MEASURE.Exposure_(s)",
              number(first.channelTime * static_cast<double>(channels)));
    attribute(m.get(), "SPECTROMETER.Scan_Amplitude_(GHz)", number(first.scanAmplitude));
    attribute(m.get(), "SPECTROMETER.Mirror_Spacing_(mm)", number(first.mirrorSpacing));
    attribute(m.get(), "MEASURE.Number_Of_Scans", number(static_cast<long long>(first.scanCount)));
    attribute(m.get(), "MEASURE.Number_Of_Channels", number(static_cast<long long>(channels)));
    attribute(m.get(), "MEASURE.Polarization", first.polarization);
    // A wavelength is repeated on the measure only when it differs from the root's.
    if (first.wavelength != rootWavelength) {
        attribute(m.get(), "SPECTROMETER.Wavelength_(nm)", number(first.wavelength));
    }

    std::vector<std::uint32_t> raw;
    std::vector<double> psd;
    raw.reserve(n * channels);
    psd.reserve(n * channels);
    for (const BlsSpectrum* s : members) {
        for (std::size_t c = 0; c < channels; ++c) {
            // Channels beyond a spectrum's stored counts are written as 0.
            const std::uint32_t v = c < s->spectrum.counts.size() ? s->spectrum.counts[c] : 0;
            raw.push_back(v);
            psd.push_back(v);
        }
    }
    std::vector<hsize_t> dims =
        batch ? std::vector<hsize_t>{n, channels} : std::vector<hsize_t>{channels};
    dataset(m.get(), "Raw data", "Raw_data", dims, raw);
    dataset(m.get(), "PSD", "PSD", dims, psd);
    CKavroSpectrum axis(first);
    // The frequency axis is computed from the first member for the whole group.
    std::vector<double> frequency;
    for (std::size_t c = 0; c < channels; ++c) {
        frequency.push_back(axis.ChannelFrequency(static_cast<std::uint16_t>(c)));
    }
    dataset(m.get(), "Frequency", "Frequency", {channels}, frequency);
    {
        // dataset closes its own handle, so the axis is reopened to add its unit.
        Handle d(H5Dopen2(m.get(), "Frequency", H5P_DEFAULT), H5Dclose);
        check(d.ok(), "dataset Frequency");
        attribute(d.get(), "Units", "GHz");
    }
    if (batch) {
        std::vector<std::string> names;
        for (const BlsSpectrum* s : members) {
            names.push_back(s->name);
        }
        // The spectrum names label the first dimension of a batch.
        textDataset(m.get(), "Spectrum", "Abscissa_0_1", names, "file");
    }
    if (fits != nullptr) {
        writeTreatment(m.get(), members, *fits, batch);
        // An impulse response is written only when one with points is given.
        if (fits->response != nullptr && fits->response->GetCount() > 0) {
            Handle r = group(m.get(), "Impulse response", "Impulse_response");
            std::vector<double> x, y;
            for (const PointData& p : fits->response->points()) {
                x.push_back(p.x);
                y.push_back(p.value);
            }
            dataset(r.get(), "PSD", "PSD", {y.size()}, y);
            dataset(r.get(), "Frequency", "Frequency", {x.size()}, x);
            Handle d(H5Dopen2(r.get(), "Frequency", H5P_DEFAULT), H5Dclose);
            check(d.ok(), "dataset Frequency");
            attribute(d.get(), "Units", "GHz");
        }
    }
}

void writeTree(hid_t file, const std::vector<BlsSpectrum>& spectra, const BlsFitDescription* fits) {
    // The first spectrum's wavelength is the root's; measures with another wavelength repeat
    // theirs.
    const double wavelength = spectra.front().spectrum.wavelength;
    Handle root = group(file, "Brillouin", "Root");
    attribute(root.get(), "HDF5_BLS_version", "1.0");
    attribute(root.get(), "FILEPROP.BLS_HDF5_Version", "v1.0");
    attribute(root.get(), "SPECTROMETER.Type", "TFP");
    attribute(root.get(), "SPECTROMETER.Wavelength_(nm)", number(wavelength));

    // One group per frequency axis, in the order the axes first appear.
    std::vector<std::vector<const BlsSpectrum*>> groups;
    // Keys compare scan amplitudes exactly, so 512 channels at 30 GHz and at 30.5 GHz form two
    // groups. The map stores only an index into groups, which keeps the order of first appearance.
    std::map<std::pair<int, double>, std::size_t> byAxis;
    for (const BlsSpectrum& s : spectra) {
        const auto key =
            std::make_pair(static_cast<int>(s.spectrum.channels), s.spectrum.scanAmplitude);
        auto it = byAxis.find(key);
        if (it == byAxis.end()) {
            it = byAxis.emplace(key, groups.size()).first;
            groups.emplace_back();
        }
        groups[it->second].push_back(&s);
    }
    std::set<std::string> used;
    for (const auto& members : groups) {
        const BlsSpectrum& first = *members.front();
        std::string name;
        // Batches are named by their axis only when the file holds several groups. Single spectra
        // take the sample name, or the file name when that is empty.
        if (members.size() > 1) {
            name = groups.size() > 1
                       ? "Spectra " + std::to_string(first.spectrum.channels) + " channels " +
                             number(first.spectrum.scanAmplitude) + " GHz"
                       : "Spectra";
        } else {
            name = !first.spectrum.sampleName.empty() ? first.spectrum.sampleName : first.name;
        }
        writeMeasure(root.get(), groupName(name, used), members, fits, wavelength);
    }
}

}  // namespace

// Lorentzian and Gaussian lines peak at nu0. Every other model, the convolved DHO included, uses
// the DHO maximum: nu0 5 and Gamma 1 evaluate the DHO at sqrt(23) ≈ 4.80.
double LinePeakHeight(int model, double area, double nu0, double gamma) {
    switch (model) {
        case kModelLorentzian:
            return LorentzianShape(nu0, area, nu0, gamma);
        case kModelGaussian:
            return GaussianShape(nu0, area, nu0, gamma);
        default: {
            // The DHO's maximum over x > 0 lies where x^2 = nu0^2 - 2 Gamma^2, or at 0 for an
            // overdamped line.
            const double x2 = nu0 * nu0 - 2 * gamma * gamma;
            return DhoShape(x2 > 0 ? std::sqrt(x2) : 0.0, area, nu0, gamma);
        }
    }
}

std::optional<std::string> writeBlsFile(const std::string& path,
                                        const std::vector<BlsSpectrum>& spectra,
                                        const BlsFitDescription* fits) {
    if (spectra.empty()) {
        return std::string("There is no spectrum to write.");
    }
    const fs::path target = pathOf(path);
    // A bare file name such as "out.h5" is written in ".".
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return "The folder " + textOf(folder) + " does not exist.";
    }
    std::random_device seed;
    // The temporary file sits in the target's folder, so the final rename stays on one file
    // system. The random number makes name clashes between exports unlikely, and H5F_ACC_EXCL
    // refuses an existing file.
    const fs::path temporary =
        folder / pathOf("." + textOf(target.filename()) + "." + std::to_string(seed()) + ".part");
    // The library's own error printout would only repeat what the message says.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    std::optional<std::string> failure;
    {
        Handle file(H5Fcreate(temporary.string().c_str(), H5F_ACC_EXCL, H5P_DEFAULT, H5P_DEFAULT),
                    H5Fclose);
        if (!file.ok()) {
            // Nothing was created, so there is nothing to remove.
            return "Cannot create a file in " + textOf(folder) + ".";
        }
        try {
            writeTree(file.get(), spectra, fits);
            // A failed flush also counts as a failure, so an incomplete file never replaces the
            // target.
            if (H5Fflush(file.get(), H5F_SCOPE_GLOBAL) < 0) {
                failure = "The file could not be written completely (is the disk full?).";
            }
        } catch (const WriteError& e) {
            failure = "Writing the " + e.what + " failed (is the disk full?).";
        }
    }
    if (!failure) {
        // An existing target is replaced by the rename.
        fs::rename(temporary, target, ec);
        if (ec) {
            failure = "The finished file could not replace " + path + " (" + ec.message() + ").";
        }
    }
    if (failure) {
        // A removal error is ignored; the first failure is the one reported.
        fs::remove(temporary, ec);
    }
    return failure;
}
