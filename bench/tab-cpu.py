#!/usr/bin/env python3
"""Whole-process CPU of the program per tab, run by hand (not in CI).

Starts the program under its own Xvfb (with GLX) and a home folder of its own, with two Debian
plug-ins in the slots (swh "Simple amplifier" and "Fast overdrive", LV2) at "Speed: realtime",
shows each tab for a while and prints the cores the whole process used per tab and per thread
name, from /proc. A second run with no plug-in loaded gives the idle figure.

Usage: bench/tab-cpu.py [--program build/Klanquist] [--seconds 10] [--software]
Needs Xvfb, xdotool and the swh LV2 plug-ins (Debian's swh-lv2).
"""
import argparse
import collections
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PLUGINS = [("Simple amplifier", "http://plugin.org.uk/swh-plugins/amp"),
           ("Fast overdrive", "http://plugin.org.uk/swh-plugins/foverdrive")]

# Centres of the tab buttons, from the left of the window's content (their widths follow the
# names), and the tab bar's height below the strip of load buttons.
TABS = [("linear", 54), ("harmonic", 178), ("hammerstein", 298), ("oscilloscope", 399),
        ("dynamics", 486), ("performance", 572)]
CONTENT_HEIGHT = 750
TAB_ROW = 45

TICKS = os.sysconf("SC_CLK_TCK")


def settings_xml(with_plugins, use_opengl):
    values = []
    if with_plugins:
        for slot, (name, uri) in enumerate(PLUGINS, start=1):
            values.append(
                f'  <VALUE name="LoadedPlugin{slot}Desc">\n'
                f'    <PLUGIN name="{name}" descriptiveName="" format="LV2" category="" manufacturer="" version=""'
                f' file="{uri}" uniqueId="0" isInstrument="0" fileTime="0" infoUpdateTime="0" numInputs="1"'
                f' numOutputs="1" isShell="0" hasARA="0" uid="0"/>\n  </VALUE>')
    values.append('  <VALUE name="speed" val="1"/>')
    values.append(f'  <VALUE name="useOpenGL" val="{1 if use_opengl else 0}"/>')
    return '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n' + "\n".join(values) + "\n</PROPERTIES>\n"


def thread_times(pid):
    """{thread id: (name, ticks)} of every thread of the process."""
    result = {}
    task_dir = f"/proc/{pid}/task"
    for tid in os.listdir(task_dir):
        try:
            with open(f"{task_dir}/{tid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        result[tid] = (name, int(fields[11]) + int(fields[12]))
    return result


def cores_between(before, after, seconds):
    per_name = collections.Counter()
    for tid, (name, ticks) in after.items():
        per_name[name] += ticks - before.get(tid, (name, 0))[1]
    total = sum(per_name.values())
    return total / TICKS / seconds, {n: t / TICKS / seconds for n, t in per_name.items() if t > 0}


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display},
                          capture_output=True, text=True).stdout.strip()


def wait_for_window(display, title, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        ids = xdotool(display, "search", "--name", title).split()
        if ids:
            return ids[0]
        time.sleep(0.2)
    return None


def run(program, with_plugins, use_opengl, seconds, display):
    home = tempfile.mkdtemp(prefix="klanquist-tab-cpu-")
    os.makedirs(f"{home}/QUIB")
    with open(f"{home}/QUIB/Klanquist.settings", "w") as f:
        f.write(settings_xml(with_plugins, use_opengl))

    env = {k: v for k, v in os.environ.items() if k not in ("HOME", "XDG_CONFIG_HOME")}
    env.update(HOME=home, DISPLAY=display)
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    rows = []
    try:
        window = wait_for_window(display, "^Klanquist$", 60)
        if window is None:
            sys.exit("the program's window did not appear")

        if with_plugins:
            for name, _ in PLUGINS:
                plugin_window = wait_for_window(display, f"^{name} ", 30)
                if plugin_window:
                    xdotool(display, "windowclose", plugin_window)

        geometry = dict(line.split("=") for line in xdotool(display, "getwindowgeometry", "--shell", window).splitlines())
        left = int(geometry["X"])
        content_top = int(geometry["Y"]) + int(geometry["HEIGHT"]) - CONTENT_HEIGHT
        # The pointer rests outside the window: no readout, no hover.
        xdotool(display, "mousemove", "0", "0")

        for tab, x in (TABS if with_plugins else TABS[:1]):
            xdotool(display, "mousemove", str(left + x), str(content_top + TAB_ROW), "click", "1", "mousemove", "0", "0")
            time.sleep(3)   # the tab's first frames and analyses are not its steady state
            before = thread_times(process.pid)
            time.sleep(seconds)
            rows.append((tab, *cores_between(before, thread_times(process.pid), seconds)))
    finally:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            process.kill()
        shutil.rmtree(home, ignore_errors=True)
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--program", default=os.path.join(os.path.dirname(here), "build", "Klanquist"))
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--software", action="store_true", help="native rendering instead of OpenGL")
    parser.add_argument("--display", default=":93")
    args = parser.parse_args()

    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", "1600x1200x24", "+extension", "GLX", "-noreset"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        renderer = "software" if args.software else "opengl"
        for with_plugins in (True, False):
            rows = run(args.program, with_plugins, not args.software, args.seconds, args.display)
            for tab, cores, per_name in rows:
                label = tab if with_plugins else "no plug-in"
                threads = ", ".join(f"{n} {c:.2f}" for n, c in sorted(per_name.items(), key=lambda i: -i[1]) if c >= 0.005)
                print(f"{label:13s} {cores:5.2f} cores   {threads}")
                key = tab if with_plugins else "idle"
                print(f"figure tab_cpu_{renderer}_{key} {cores:.3f} cores", file=sys.stderr)
    finally:
        xvfb.terminate()


if __name__ == "__main__":
    main()
