"""kavro_console against a headless station with the simulated scan controller."""
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import kavro_console
from kavro_console import KavroConsole, KavroRefused

STATION = sys.argv.pop(1) if len(sys.argv) > 1 else "kavro"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ConsoleClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.port = free_port()
        cls.station = subprocess.Popen(
            [STATION, "--headless", "--simulate=--time-scale 8", "--console-port", str(cls.port),
             "--settings-dir", os.path.join(cls.tmp.name, "settings"),
             "--base-dir", os.path.join(cls.tmp.name, "base")],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 30
        while True:
            try:
                socket.create_connection(("127.0.0.1", cls.port), timeout=1).close()
                break
            except OSError:
                if cls.station.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("the station did not start: %s" % cls.station.stderr.read())
                time.sleep(0.1)

    @classmethod
    def tearDownClass(cls):
        cls.station.terminate()
        try:
            cls.station.wait(10)
        except subprocess.TimeoutExpired:
            cls.station.kill()
        cls.tmp.cleanup()

    def connect(self):
        return KavroConsole("127.0.0.1", self.port)

    def test_refusals_raise_with_the_stations_text(self):
        with self.connect() as k:
            cases = [
                (k.restore, "Commands are not overridden. Can't restore!"),
                (lambda: k.start(3), "Acquisition cannot be started - you don't have remote control!"),
                (k.observe, "Observe mode cannot be started - You have not remote control!"),
                (k.stop, "Acquisition cannot be stopped - KAVRO is idle."),
                (lambda: k.save("x.DAT"), "You don't have remote control. Save not allowed."),
            ]
            for call, text in cases:
                with self.assertRaises(KavroRefused) as caught:
                    call()
                self.assertEqual(caught.exception.text, text)
            with self.assertRaises(KavroRefused) as caught:
                k.command("frobnicate")
            self.assertEqual(str(caught.exception), "Command not available")

    def test_acquisition_data_and_files(self):
        with self.connect() as k, self.connect() as other:
            report = k.status()
            self.assertEqual(report["state"], "IDLE")
            self.assertIn(report["channels"], (256, 512, 1024))

            k.override()
            with self.assertRaises(KavroRefused) as caught:
                other.override()
            self.assertEqual(caught.exception.text,
                             "Can't override : another user has already taken control.")
            k.start(4)
            running = k.status()
            self.assertEqual(running["state"], "ACQUIRING")
            self.assertEqual(running["total"], 4)
            with self.assertRaises(KavroRefused):
                k.start(4)
            done = k.wait_until_idle(timeout=60)
            self.assertEqual(done["state"], "IDLE")

            freq, counts = k.get_data()
            self.assertEqual(len(freq), done["channels"])
            self.assertEqual(len(counts), done["channels"])
            self.assertGreater(sum(counts), 0)
            n = len(counts)
            self.assertEqual(freq[n // 2], 0.0)
            self.assertAlmostEqual(freq[-1] - freq[-2], done["span_GHz"] / (n - 1), places=9)

            record = k.data_record()
            self.assertEqual(record.channels, n)
            self.assertEqual(record.counts, counts)
            self.assertEqual(record.always_one, 1)
            self.assertFalse(record.acquiring)
            self.assertTrue(record.modified)
            self.assertEqual(record.scan_amplitude, done["span_GHz"])
            self.assertEqual(record.current_cycle, 4)
            self.assertEqual(k.status()["state"], "IDLE", "back in text mode")

            workdir = k.wdir()
            k.save("first.DAT")
            k.saveraw("first.txt")
            self.assertTrue(os.path.isfile(os.path.join(workdir, "first.DAT")))
            with open(os.path.join(workdir, "first.txt")) as f:
                self.assertEqual(len(f.read().splitlines()), n)
            self.assertEqual(k.status()["file"], "first.txt")
            with self.assertRaises(KavroRefused) as caught:
                k.wdir("no-such-folder")
            self.assertEqual(caught.exception.text,
                             "Error : malformed directory name, or nonexisting directory.")

            k.observe()
            self.assertEqual(k.status()["state"], "OBSERVING")
            k.stop()
            self.assertEqual(k.wait_until_idle(timeout=30)["state"], "IDLE")
            k.restore()
            other.override()
            other.restore()


class ParsingTest(unittest.TestCase):
    def test_record_fields_at_their_offsets(self):
        import struct
        record = bytearray(12560)
        record[0:3] = b"VV\0"
        struct.pack_into("<H", record, 4, 256)
        record[6:12] = b"glass\0"
        struct.pack_into("<5d", record, 216, 532.0, 30.0, 12.5, 4.5, 0.75)
        struct.pack_into("<256I", record, 256, *range(256))
        struct.pack_into("<i", record, 4352, 40)
        struct.pack_into("<i", record, 12548, 7)
        struct.pack_into("<i", record, 12552, 10)
        record[12556:12560] = bytes([1, 2 | 8, 1, 0])
        r = kavro_console.parse_data_record(bytes(record))
        self.assertEqual((r.polarization, r.channels, r.sample_name), ("VV", 256, "glass"))
        self.assertEqual((r.wavelength, r.scan_amplitude, r.beam_power, r.mirror_spacing,
                          r.channel_time), (532.0, 30.0, 12.5, 4.5, 0.75))
        self.assertEqual(r.counts, list(range(256)))
        self.assertEqual((r.scan_count, r.current_cycle, r.cycle_field), (40, 7, 10))
        self.assertTrue(r.acquiring and r.x10 and r.calibrated)
        self.assertFalse(r.observing or r.alt16 or r.modified)

    def test_status_report(self):
        text = ("\nKAVRO STATUS REPORT : ACQUIRING 3th cycle out of <infinite>(alt16)(x10) on file "
                "a b.DAT\n\r\nLOCAL SPECTRUM DATA :\r\nSample name : glass\r\nNumber of channels : "
                "512\r\nCALIBRATED\r\nFull span : 30.5 GHz\r\nPolarization : VH\r\nLaser power : 12 mW"
                "\r\nMirror spacing : 4.5 mm\r\nCOMMENTS:\r\n1) one\r\n2) \r\nEND OF REPORT\r\n")
        s = kavro_console.parse_status(text)
        self.assertEqual((s["state"], s["cycle"], s["total"], s["alt16"], s["x10"], s["file"]),
                         ("ACQUIRING", 3, None, True, True, "a b.DAT"))
        self.assertEqual((s["sample"], s["channels"], s["calibrated"], s["span_GHz"]),
                         ("glass", 512, True, 30.5))
        self.assertEqual((s["polarization"], s["power_mW"], s["mirror_mm"]), ("VH", 12.0, 4.5))
        self.assertEqual((s["comment_1"], s["comment_2"]), ("one", ""))


if __name__ == "__main__":
    unittest.main(verbosity=2)
