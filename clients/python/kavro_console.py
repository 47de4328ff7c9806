"""Client of the KAVRO station's console (TCP, port 4000 by default), standard library only.

    from kavro_console import KavroConsole
    with KavroConsole("localhost") as k:
        k.override()
        k.start(10)
        k.wait_until_idle()
        freq, counts = k.get_data()

Every refusal of the station raises KavroRefused carrying the station's own text.
"""

from __future__ import annotations

import re
import socket
import struct
import time
from dataclasses import dataclass, field
from typing import Dict, List, Optional, Tuple

__all__ = ["KavroConsole", "KavroError", "KavroRefused", "DataRecord", "parse_data_record",
           "parse_status", "parse_spectrum_text"]

PROMPT = b"KAVRO> \0"
FIRST_PROMPT = b"KAVRO> "
MARKER = b"KAVRODATABEGIN\0"
RECORD_SIZE = 12560
ENCODING = "latin-1"  # the station's texts are 8-bit


class KavroError(Exception):
    """The connection failed or the station answered something this client cannot read."""


class KavroRefused(KavroError):
    """The station refused a command; str(e) and e.text are the station's own words."""

    def __init__(self, text: str):
        super().__init__(text)
        self.text = text


# The station's refusals and errors, by the words they start with.
REFUSALS = (
    "You have alredy taken control!",
    "Can't override",
    "Commands are not overridden",
    "Acquisition cannot be",
    "Observe mode cannot be started",
    "This command is available only",
    "Deletion is impossibile",
    "Operation not allowed",
    "Acquisition/observation is to be stopped",
    "No connection to the instrument",
    "You don't have remote control",
    "Error",
    "A message was expected",
    "Command not available",
)


@dataclass
class DataRecord:
    """The 12560-byte data record of the console's data mode, field by field."""
    polarization: str
    channels: int
    sample_name: str
    free_comment_1: str
    free_comment_2: str
    extra_comment_1: str
    extra_comment_2: str
    wavelength: float          # nm
    scan_amplitude: float      # GHz, the full span
    beam_power: float          # mW
    mirror_spacing: float      # mm
    channel_time: float        # s on each channel, the running acquisition included
    counts: List[int]          # the window's spectrum, `channels` entries
    scan_count: int
    realtime: List[int]        # the last completed cycle (zeros when not acquiring)
    shutter_map: List[int]
    current_cycle: int
    cycle_field: int
    always_one: int
    status_bits: int
    calibrated: bool
    modified: bool
    observing: bool = field(init=False)
    acquiring: bool = field(init=False)
    alt16: bool = field(init=False)
    x10: bool = field(init=False)
    alignment: bool = field(init=False)

    def __post_init__(self):
        self.observing = bool(self.status_bits & 1)
        self.acquiring = bool(self.status_bits & 2)
        self.alt16 = bool(self.status_bits & 4)
        self.x10 = bool(self.status_bits & 8)
        self.alignment = bool(self.status_bits & 16)

    def frequencies(self) -> List[float]:
        return channel_frequencies(self.channels, self.scan_amplitude)


def channel_frequencies(channels: int, span: float) -> List[float]:
    """The station's frequency of each channel in GHz: (i - channels // 2) * span / (channels - 1)."""
    if channels < 2 or span <= 0:
        return [0.0] * channels
    return [(i - channels // 2) * span / (channels - 1) for i in range(channels)]


def _text(raw: bytes) -> str:
    return raw.split(b"\0", 1)[0].decode(ENCODING)


def parse_data_record(record: bytes) -> DataRecord:
    """The record as the station lays it out (little-endian)."""
    if len(record) != RECORD_SIZE:
        raise KavroError("a data record has %d bytes, not %d" % (RECORD_SIZE, len(record)))
    channels = struct.unpack_from("<H", record, 4)[0]
    n = min(channels, 1024)
    doubles = struct.unpack_from("<5d", record, 216)
    return DataRecord(
        polarization=_text(record[0:3]),
        channels=channels,
        sample_name=_text(record[6:47]),
        free_comment_1=_text(record[47:88]),
        free_comment_2=_text(record[88:129]),
        extra_comment_1=_text(record[129:170]),
        extra_comment_2=_text(record[170:211]),
        wavelength=doubles[0],
        scan_amplitude=doubles[1],
        beam_power=doubles[2],
        mirror_spacing=doubles[3],
        channel_time=doubles[4],
        counts=list(struct.unpack_from("<1024I", record, 256))[:n],
        scan_count=struct.unpack_from("<i", record, 4352)[0],
        realtime=list(struct.unpack_from("<1024i", record, 4356))[:n],
        shutter_map=list(struct.unpack_from("<1024i", record, 8452))[:n],
        current_cycle=struct.unpack_from("<i", record, 12548)[0],
        cycle_field=struct.unpack_from("<i", record, 12552)[0],
        always_one=record[12556],
        status_bits=record[12557],
        calibrated=bool(record[12558]),
        modified=bool(record[12559]),
    )


_STATE = re.compile(r"KAVRO STATUS REPORT : (IDLE|OBSERVING|ACQUIRING (\d+)th cycle out of "
                    r"(\d+|<infinite>))((?:\(alt16\)|\(x10\))*) on file (.*?)\n\r")


def parse_status(report: str) -> Dict[str, object]:
    """The STATUS report as a dict: state, cycle, total (None when unlimited), alt16, x10,
    file (None for <none>), sample, channels, calibrated, span_GHz, polarization, power_mW,
    mirror_mm, comment_1, comment_2."""
    m = _STATE.search(report)
    if not m:
        raise KavroError("not a status report: %r" % report[:80])
    state = m.group(1).split(" ")[0]
    flags = m.group(4) or ""
    result: Dict[str, object] = {
        "state": state,
        "cycle": int(m.group(2)) if m.group(2) else None,
        "total": (None if m.group(3) in (None, "<infinite>") else int(m.group(3))),
        "alt16": "(alt16)" in flags,
        "x10": "(x10)" in flags,
        "file": None if m.group(5) == "<none>" else m.group(5),
    }

    def value(label: str) -> Optional[str]:
        found = re.search(re.escape(label) + r" : (.*?)\r\n", report)
        return found.group(1) if found else None

    result["sample"] = value("Sample name")
    result["channels"] = int(value("Number of channels") or 0)
    result["calibrated"] = "\r\nCALIBRATED\r\n" in report
    span = re.search(r"Full span : (\S+) GHz", report)
    result["span_GHz"] = float(span.group(1)) if span else None
    result["polarization"] = value("Polarization")
    power = re.search(r"Laser power : (\S+) mW", report)
    result["power_mW"] = float(power.group(1)) if power else None
    mirror = re.search(r"Mirror spacing : (\S+) mm", report)
    result["mirror_mm"] = float(mirror.group(1)) if mirror else None
    comments = re.search(r"COMMENTS:\r\n1\) (.*?)\r\n2\) (.*?)\r\nEND OF REPORT", report, re.S)
    result["comment_1"] = comments.group(1) if comments else ""
    result["comment_2"] = comments.group(2) if comments else ""
    return result


def parse_spectrum_text(text: str, span: Optional[float] = None) -> Tuple[List[float], List[int]]:
    """Frequencies (GHz) and counts of a spectrum file's text. The counts are the last 1024,
    512 or 256 lines; the span comes from a "Scan amplitude :" header line unless given."""
    lines = text.replace("\r\n", "\n").split("\n")
    while lines and lines[-1] == "":
        lines.pop()
    counts: List[int] = []
    for n in (1024, 512, 256):
        tail = lines[-n:]
        if len(tail) == n and all(re.fullmatch(r"\s*\d+\s*", l) for l in tail):
            counts = [int(l) for l in tail]
            break
    if not counts:
        raise KavroError("the spectrum text holds no 256, 512 or 1024 counts")
    if span is None:
        for line in lines[:len(lines) - len(counts)]:
            m = re.match(r"Scan amplitude : ([-+0-9.eE]+)", line)
            if m:
                span = float(m.group(1))
    return channel_frequencies(len(counts), span or 0.0), counts


class KavroConsole:
    """One console connection in text mode."""

    def __init__(self, host: str = "localhost", port: int = 4000, timeout: float = 10.0):
        self.timeout = timeout
        try:
            self._sock = socket.create_connection((host, port), timeout=timeout)
        except OSError as e:
            raise KavroError("cannot connect to %s:%d: %s" % (host, port, e)) from e
        self._buffer = b""
        greeting = self._read_until(FIRST_PROMPT)
        if b"can't be accepted" in greeting or b"not allowed to connect" in greeting:
            self._sock.close()
            raise KavroRefused(greeting.decode(ENCODING).strip())
        self.greeting = greeting.decode(ENCODING)

    # -- plumbing

    def close(self) -> None:
        """CLOSE, then the connection ends."""
        try:
            self._sock.sendall(b"close\r\n")
            self._read_until(b"Bye !\r\n")
        except (OSError, KavroError):
            pass
        finally:
            self._sock.close()

    def __enter__(self) -> "KavroConsole":
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def _read_until(self, terminator: bytes, timeout: Optional[float] = None) -> bytes:
        deadline = time.monotonic() + (self.timeout if timeout is None else timeout)
        while terminator not in self._buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                raise KavroError("no answer from the station within %.1f s" % self.timeout)
            self._sock.settimeout(left)
            try:
                chunk = self._sock.recv(65536)
            except socket.timeout:
                continue
            except OSError as e:
                raise KavroError("connection lost: %s" % e) from e
            if not chunk:
                raise KavroError("the station closed the connection")
            self._buffer += chunk
        at = self._buffer.index(terminator)
        reply, self._buffer = self._buffer[:at], self._buffer[at + len(terminator):]
        return reply

    def _read_exactly(self, n: int) -> bytes:
        deadline = time.monotonic() + self.timeout
        while len(self._buffer) < n:
            left = deadline - time.monotonic()
            if left <= 0:
                raise KavroError("no answer from the station within %.1f s" % self.timeout)
            self._sock.settimeout(left)
            chunk = self._sock.recv(65536)
            if not chunk:
                raise KavroError("the station closed the connection")
            self._buffer += chunk
        data, self._buffer = self._buffer[:n], self._buffer[n:]
        return data

    def command(self, line: str, refusals: bool = True) -> str:
        """Sends one line and returns the reply before the prompt; refusals raise unless
        `refusals` is False."""
        self._sock.sendall(line.encode(ENCODING) + b"\r\n")
        reply = self._read_until(PROMPT).decode(ENCODING)
        stripped = reply.strip("\r\n")
        if refusals:
            for refusal in REFUSALS:
                if stripped.startswith(refusal):
                    raise KavroRefused(stripped)
        return reply

    # -- the station's commands

    def status(self) -> Dict[str, object]:
        return parse_status(self.command("status"))

    def override(self) -> None:
        """Takes remote control."""
        self.command("override")

    def restore(self) -> None:
        """Gives remote control back to the operator."""
        self.command("restore")

    def start(self, cycles: Optional[int] = None) -> None:
        """Starts an acquisition of `cycles` cycles (None or 0: unlimited)."""
        self.command("start %d" % cycles if cycles else "start")

    def stop(self) -> None:
        self.command("stop")

    def observe(self) -> None:
        self.command("observe")

    def wait_until_idle(self, timeout: Optional[float] = None, poll: float = 0.2) -> Dict[str, object]:
        """Polls STATUS until the station is idle; returns that report."""
        deadline = None if timeout is None else time.monotonic() + timeout
        while True:
            report = self.status()
            if report["state"] == "IDLE":
                return report
            if deadline is not None and time.monotonic() > deadline:
                raise KavroError("still %s after %.1f s" % (report["state"], timeout))
            time.sleep(poll)

    def save(self, name: str) -> None:
        """SAVE: the spectrum file `name` in the console's working directory."""
        if not name or " " in name:
            raise ValueError("a file name without blanks is needed")
        self.command("save " + name)

    def saveraw(self, name: str) -> None:
        """SAVERAW: the fixed-point raw file `name` in the console's working directory."""
        if not name or " " in name:
            raise ValueError("a file name without blanks is needed")
        self.command("saveraw " + name)

    def wdir(self, directory: Optional[str] = None) -> str:
        """WDIR: changes the working directory when one is given; returns the working directory."""
        reply = self.command("wdir" if directory is None else "wdir " + directory, refusals=False)
        m = re.search(r"Working directory now (.*?)\r\n", reply)
        errors = reply.split("Working directory now")[0].strip("\r\n")
        if errors:
            raise KavroRefused(errors)
        if not m:
            raise KavroError("unexpected reply to WDIR: %r" % reply)
        return m.group(1)

    def get_data(self) -> Tuple[List[float], List[int]]:
        """GET_DATA: the window's spectrum as frequencies (GHz) and counts."""
        text = self.command("get_data")
        span = None
        if not re.search(r"Scan amplitude : ", text):
            span = self.status()["span_GHz"]
        return parse_spectrum_text(text, span)

    def data_record(self) -> DataRecord:
        """The data record of the data mode; the console returns to text mode afterwards."""
        self._sock.sendall(b"data\r\n")
        self._read_until(b"Switching to data mode connection.\r\n")
        try:
            self._sock.sendall(b"s\r\n")
            self._read_until(MARKER)
            record = self._read_exactly(RECORD_SIZE)
        finally:
            self._sock.sendall(b"text\r\n")
            self._read_until(b"Console set to text mode.\r\n" + PROMPT)
        return parse_data_record(record)
