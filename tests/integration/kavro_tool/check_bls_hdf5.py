"""Writes BLS HDF5 files with kavro-tool and opens them with h5py, as the community's tools do:
every group and dataset carries a text Brillouin_type, every attribute is str, the shapes are
those of the layout."""
import math
import os
import random
import subprocess
import sys
import tempfile

import h5py
import numpy as np

TOOL = sys.argv[1]
GROUP_TYPES = {"Root", "Measure", "Treatment", "Impulse_response"}
DATASET_TYPES = {"Raw_data", "PSD", "Frequency", "Shift", "Shift_err", "Linewidth",
                 "Linewidth_err", "Amplitude", "Amplitude_err", "Other", "Abscissa_0_1"}


def dho(x, area, nu0, gamma):
    return 1.273239545 * area * gamma * nu0 ** 2 / ((x * x - nu0 ** 2) ** 2 + 4 * gamma ** 2 * x * x)


def write_spectrum(path, channels, span, sample, nu0, seed):
    rng = random.Random(seed)
    lines = ["Sample : " + sample, "Scan number: 40", "", "Wavelength: 532",
             "Polarization :  VV", "Power: 12", "Mirror sp. : 4.5", "Ch. duration : 0.2",
             "Scan amplitude : %G" % span, "", "", ""]
    counts = []
    for c in range(channels):
        x = (c - channels // 2) * span / (channels - 1)
        mean = 100 + dho(x, 3000, nu0, 0.3)
        counts.append(max(0, int(round(rng.gauss(mean, math.sqrt(mean))))))
    with open(path, "wb") as f:
        f.write(("\r\n".join(lines + [str(v) for v in counts]) + "\r\n").encode("latin-1"))
    return counts


def tool(*args, settings):
    run = subprocess.run([TOOL, *args, "--settings-dir", settings], capture_output=True, text=True)
    return run


def walk(path):
    """Every object's problems with the layout's rules; the list of (name, object)."""
    problems, objects = [], []
    with h5py.File(path, "r") as f:
        def visit(name, obj):
            objects.append((name, obj.__class__.__name__))
            for key, value in obj.attrs.items():
                if not isinstance(value, str):
                    problems.append("%s: attribute %s is %r, not str" % (name, key, type(value)))
            kind = obj.attrs.get("Brillouin_type")
            allowed = GROUP_TYPES if isinstance(obj, h5py.Group) else DATASET_TYPES
            if kind not in allowed:
                problems.append("%s: Brillouin_type %r" % (name, kind))
        f.visititems(visit)
        if "MEASURE.Sampling_Matrix_Size_(Nx,Ny,Nz)_()" in str(list(f["Brillouin"].attrs)):
            problems.append("sampling matrix attribute written")
    return problems, objects


def main():
    failures = []

    def expect(condition, text):
        if not condition:
            failures.append(text)

    with tempfile.TemporaryDirectory() as tmp:
        settings = os.path.join(tmp, "settings")
        data = os.path.join(tmp, "data")
        os.makedirs(settings)
        os.makedirs(data)
        counts = write_spectrum(os.path.join(data, "glass.DAT"), 1024, 30, "glass", 5.0, 1)
        for i in range(3):
            write_spectrum(os.path.join(data, "t%d.DAT" % i), 1024, 30, "water", 4.8 + 0.1 * i, 2 + i)
        write_spectrum(os.path.join(data, "narrow.DAT"), 512, 20, "polymer", 4.0, 9)
        with open(os.path.join(tmp, "response.txt"), "w") as f:
            f.write("9\n" + "".join("%f %d\n" % (k * 30 / 1023, int(500 * math.exp(-k * k / 4)) + 1)
                                    for k in range(-4, 5)))

        # One spectrum, converted.
        run = tool("convert", "--to", "hdf5-bls", "-o", tmp, os.path.join(data, "glass.DAT"),
                   settings=settings)
        expect(run.returncode == 0, "convert: %s" % run.stderr)
        one = os.path.join(tmp, "glass.h5")
        problems, objects = walk(one)
        failures += problems
        with h5py.File(one, "r") as f:
            root = f["Brillouin"]
            expect(root.attrs["Brillouin_type"] == "Root", "root type")
            expect(root.attrs["HDF5_BLS_version"] == "1.0", "version")
            expect(root.attrs["SPECTROMETER.Type"] == "TFP", "spectrometer type")
            expect(root.attrs["SPECTROMETER.Wavelength_(nm)"] == "532", "wavelength")
            measure = root["glass"]
            expect(measure.attrs["MEASURE.Sample"] == "glass", "sample")
            expect(measure.attrs["MEASURE.Polarization"] == "VV", "polarization")
            expect(measure.attrs["MEASURE.Number_Of_Scans"] == "40", "scans")
            expect(measure.attrs["MEASURE.Exposure_(s)"] == "204.8", "exposure")
            expect(measure["Raw data"].shape == (1024,), "raw shape")
            expect(measure["Raw data"].dtype == np.uint32, "raw type")
            expect(list(measure["Raw data"][:]) == counts, "raw counts")
            expect(measure["PSD"].dtype == np.float64, "psd type")
            freq = measure["Frequency"][:]
            expect(abs(freq[512]) < 1e-12 and abs(freq[1023] - 511 * 30 / 1023) < 1e-12, "axis")
            expect(measure["Frequency"].attrs["Units"] == "GHz", "units")

        # A batch with fits: three spectra on one axis, two on others.
        out = os.path.join(tmp, "fits.h5")
        files = [os.path.join(data, n) for n in ("t0.DAT", "t1.DAT", "t2.DAT", "glass.DAT", "narrow.DAT")]
        run = tool("fit", "--ghz", "3:7", "--format", "json", "--hdf5-bls", out, *files,
                   settings=settings)
        expect(run.returncode == 0, "fit: %s" % run.stderr)
        problems, objects = walk(out)
        failures += problems
        with h5py.File(out, "r") as f:
            root = f["Brillouin"]
            names = sorted(root.keys())
            expect(len(names) == 2, "two axes, two measure groups: %s" % names)
            batch = [root[n] for n in names if root[n]["PSD"].ndim == 2][0]
            expect(batch["PSD"].shape == (4, 1024), "batch shape %s" % (batch["PSD"].shape,))
            expect(batch["Frequency"].shape == (1024,), "batch axis")
            abscissa = [d for d in batch.values() if d.attrs["Brillouin_type"] == "Abscissa_0_1"]
            expect(len(abscissa) == 1 and [s.decode() if isinstance(s, bytes) else s
                                           for s in abscissa[0][:]] == ["t0", "t1", "t2", "glass"],
                   "abscissa")
            fit = [g for g in batch.values() if g.attrs["Brillouin_type"] == "Treatment"][0]
            shift = fit["Shift"][:]
            expect(fit["Shift"].shape == (4,), "result shape")
            expect(all(abs(shift[i] - (4.8 + 0.1 * i)) < 0.05 for i in range(3)), "shifts %s" % shift)
            width = fit["Linewidth"][:]
            expect(all(abs(w - 0.6) < 0.1 for w in width), "FWHM is twice Gamma: %s" % width)
            amp = fit["Amplitude"][:]
            peak = dho(math.sqrt(5.0 ** 2 - 2 * 0.09), 3000, 5.0, 0.3)
            expect(abs(amp[3] - peak) / peak < 0.1, "amplitude %s vs %s" % (amp[3], peak))
            expect("FWHM" in fit.attrs["PROCESS.Linewidth_Definition"] or
                   "Full width" in fit.attrs["PROCESS.Linewidth_Definition"], "definition")
            single = [root[n] for n in names if root[n]["PSD"].ndim == 1][0]
            expect(single["Fit dho"]["Shift"].shape == (1,), "one spectrum: results of shape [1]")

        # The convolved model stores its response.
        conv = os.path.join(tmp, "conv.h5")
        run = tool("fit", "--ghz", "3:7", "--model", "dho-conv", "--response",
                   os.path.join(tmp, "response.txt"), "--subdivision", "3", "--hdf5-bls", conv,
                   os.path.join(data, "glass.DAT"), settings=settings)
        expect(run.returncode == 0, "convolved fit: %s" % run.stderr)
        problems, objects = walk(conv)
        failures += problems
        with h5py.File(conv, "r") as f:
            response = f["Brillouin/glass/Impulse response"]
            expect(response.attrs["Brillouin_type"] == "Impulse_response", "response group")
            expect(response["PSD"].shape == (9,), "response samples")

        # An existing file is kept unless told otherwise.
        before = os.path.getmtime(out)
        run = tool("fit", "--ghz", "3:7", "--hdf5-bls", out, files[0], settings=settings)
        expect(run.returncode == 2 and os.path.getmtime(out) == before, "existing file kept")

    if failures:
        print("\n".join(failures))
        return 1
    print("BLS HDF5 files open with h5py and follow the layout.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
