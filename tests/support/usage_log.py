"""Usage logs that the Python tests lay beside the example log: one session per call, as Telix writes it."""


def sessions_log(sessions, with_download=True):
    """The log of the sessions, each (date, name, phone, online) in bytes, with CR LF line ends: a call of
    the given online time, and, with_download, a download of a file whose name holds a code page 437 letter."""
    lines = []
    for date, name, phone, online in sessions:
        lines += [
            date + b"  20:00:00  Telix Usage Log Opened.",
            date + b"  20:00:10  ++ At phone #  : " + phone,
            date + b"  20:00:10  Connected with : " + name,
        ]
        if with_download:
            lines += [
                date + b"  20:01:00  Download using Zmodem protocol.",
                date + b"  20:01:02  ++ File : C:\\DL\\F\x81R.ZIP",
                date + b"  20:02:00  ++ Chars per second : 321",
            ]
        lines += [
            date + b"  20:09:00  Elapsed time online " + online,
            date + b"  20:09:30  Telix Usage Log Closed.",
        ]
    return b"\r\n".join(lines) + b"\r\n"
