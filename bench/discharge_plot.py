#!/usr/bin/env python3
"""Plays simulated discharges with bursts of load through Pellworth (script
mode) and draws its time left beside the charge divided by the momentary
power draw (what a status bar's battery module shows) and the true time left
of the simulation, as an SVG with two panels: a discharge from full, and one
started at 60 percent.

    discharge_plot.py PROGRAM OUTPUT.svg

Prints, for each panel, how much each estimate moves per minute and how far
it is from the truth, after the first quarter of the discharge.
"""
import json
import random
import re
import subprocess
import sys

CAPACITY_WH = 50.0      # a laptop-sized battery
BASE_WATTS = 7.0        # light use
BURST_CHANCE = 0.04     # a burst starts in this share of minutes
BURST_MINUTES = (3, 15)
BURST_WATTS = (18.0, 30.0)
SEED = 7                # the same discharge every run

TIME_LEFT = re.compile(r"time left: (-?\d+)h:(-?\d+)m")


def simulate(start_fraction, rng):
    """Minute by minute until the level reads 1: (level, watts, watt-hours)."""
    energy = CAPACITY_WH * start_fraction
    burst_left, burst_watts = 0, 0.0
    minutes = []
    while True:
        if burst_left == 0 and rng.random() < BURST_CHANCE:
            burst_left = rng.randint(*BURST_MINUTES)
            burst_watts = rng.uniform(*BURST_WATTS)
        watts = (burst_watts if burst_left > 0 else BASE_WATTS) + rng.uniform(-0.5, 0.5)
        burst_left = max(0, burst_left - 1)
        level = min(100, int(100 * energy / CAPACITY_WH + 1e-9))
        minutes.append((level, watts, energy))
        if level <= 1:
            return minutes
        energy -= watts / 60.0


def pellworth_estimates(program, minutes):
    """The time left in minutes that the program reports at each minute, or
    None where its view holds no report (while the level reads 100)."""
    lines = ["power 0 %d" % minutes[0][0], "show"]
    for level, _, _ in minutes[1:]:
        lines += ["power 0 %d" % level, "wait 1", "show"]
    run = subprocess.run([program, "--device-script", "-"], input="\n".join(lines) + "\n",
                         capture_output=True, text=True, check=True)
    estimates = []
    for line in run.stdout.splitlines():
        match = TIME_LEFT.search(json.loads(line))
        estimates.append(int(match.group(1)) * 60 + int(match.group(2)) if match else None)
    if len(estimates) != len(minutes):
        sys.exit("discharge_plot: %d reports for %d minutes" % (len(estimates), len(minutes)))
    return estimates


def true_minutes_left(minutes):
    end = len(minutes) - 1  # the minute the level first reads 1
    return [end - m for m in range(len(minutes))]


def naive_minutes_left(minutes):
    # The charge above 1 percent, at the power drawn this minute.
    return [60.0 * (energy - 0.01 * CAPACITY_WH) / watts for _, watts, energy in minutes]


def summary(name, series, truth, start):
    moves = [abs(series[m] - series[m - 1]) for m in range(start + 1, len(series))
             if series[m] is not None and series[m - 1] is not None]
    errors = [abs(series[m] - truth[m]) for m in range(start, len(series)) if series[m] is not None]
    return {"name": name, "move": sum(moves) / len(moves), "error_h": sum(errors) / len(errors) / 60.0}


def panel_svg(title, top, width, height, minutes, series, stats):
    left, right, bottom_pad, top_pad = 64, 20, 40, 34
    plot_w, plot_h = width - left - right, height - top_pad - bottom_pad
    hours = (len(minutes) - 1) / 60.0
    truth = series[2][1]
    y_max_h = max(2.0, 2.0 * truth[0] / 60.0)  # higher values are drawn at the top edge
    y_max_h = float(int(y_max_h + 0.999))

    def x(m):
        return left + plot_w * (m / 60.0) / hours

    def y(value_min):
        return top + top_pad + plot_h * (1 - min(max(value_min / 60.0, 0.0), y_max_h) / y_max_h)

    out = ['<g font-family="sans-serif" font-size="12">',
           '<text x="%d" y="%d"><tspan font-size="14" font-weight="bold">%s</tspan>'
           '<tspan fill="#555" dx="10">(times left above %dh are drawn at the top edge)</tspan></text>'
           % (left, top + 18, title, y_max_h),
           '<rect x="%d" y="%d" width="%d" height="%d" fill="none" stroke="#999"/>' % (left, top + top_pad, plot_w, plot_h)]
    step_h = 1 if hours <= 10 else 2
    h = 0
    while h <= hours + 1e-9:
        px = left + plot_w * h / hours
        out.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="#eee"/>' % (px, top + top_pad, px, top + top_pad + plot_h))
        out.append('<text x="%.1f" y="%d" text-anchor="middle">%dh</text>' % (px, top + top_pad + plot_h + 16, h))
        h += step_h
    y_step = 2 if y_max_h <= 16 else 4
    v = 0
    while v <= y_max_h + 1e-9:
        py = top + top_pad + plot_h * (1 - v / y_max_h)
        out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#eee"/>' % (left, py, left + plot_w, py))
        out.append('<text x="%d" y="%.1f" text-anchor="end">%dh</text>' % (left - 6, py + 4, v))
        v += y_step
    out.append('<text x="%d" y="%d" text-anchor="middle">hours since the program started</text>'
               % (left + plot_w / 2, top + height - 4))
    out.append('<text transform="translate(16,%d) rotate(-90)" text-anchor="middle">time left</text>'
               % (top + top_pad + plot_h / 2))
    for name, values, colour, dash, stroke_width in series:
        points, path = [], []
        for m, value in enumerate(values):
            if value is None:
                if points:
                    path.append(points)
                points = []
                continue
            points.append("%.1f,%.1f" % (x(m), y(value)))
        if points:
            path.append(points)
        for run in path:
            out.append('<polyline fill="none" stroke="%s" stroke-width="%s"%s points="%s"/>'
                       % (colour, stroke_width, ' stroke-dasharray="6,4"' if dash else "", " ".join(run)))
    legend_x, legend_y = left + plot_w - 400, top + top_pad + 34
    out.append('<rect x="%d" y="%d" width="396" height="%d" fill="white" fill-opacity="0.85"/>'
               % (legend_x - 6, legend_y - 30, 16 * len(series) + 22))
    out.append('<text x="%d" y="%d" fill="#555">after the first quarter: mean change a minute, mean error</text>'
               % (legend_x, legend_y - 16))
    for i, (name, _, colour, dash, _) in enumerate(series):
        stat = next((s for s in stats if s["name"] == name), None)
        label = name if not stat else "%s: %.1f min a minute, off by %.1f h" % (
            name, stat["move"], stat["error_h"])
        ly = legend_y + 16 * i
        out.append('<line x1="%d" y1="%d" x2="%d" y2="%d" stroke="%s" stroke-width="2"%s/>'
                   % (legend_x, ly - 4, legend_x + 24, ly - 4, colour, ' stroke-dasharray="6,4"' if dash else ""))
        out.append('<text x="%d" y="%d">%s</text>' % (legend_x + 30, ly, label))
    out.append("</g>")
    return out


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, output = sys.argv[1], sys.argv[2]
    width, height = 900, 380
    svg = []
    report = []
    load = "%.0f Wh battery, %.0f W with bursts of %.0f-%.0f W" % (CAPACITY_WH, BASE_WATTS, *BURST_WATTS)
    for index, (title, start) in enumerate([("Started at full, " + load, 1.0), ("Started at 60%, the same load", 0.6)]):
        minutes = simulate(start, random.Random(SEED))
        ours = pellworth_estimates(program, minutes)
        truth = true_minutes_left(minutes)
        naive = naive_minutes_left(minutes)
        quarter = len(minutes) // 4
        stats = [summary("Pellworth", ours, truth, quarter), summary("charge ÷ power now", naive, truth, quarter)]
        series = [("Pellworth", ours, "#1f6fd1", False, 2),
                  ("charge ÷ power now", naive, "#e08a1e", False, 1),
                  ("true time left", truth, "#222", True, 1.5)]
        svg += panel_svg(title, index * height, width, height, minutes, series, stats)
        report.append("%s (%.1f h): after the first quarter, " % (title, (len(minutes) - 1) / 60.0) + "; ".join(
            "%s moves %.2f min per minute and is off by %.2f h" % (s["name"], s["move"], s["error_h"]) for s in stats))
    with open(output, "w", encoding="utf-8") as out:
        out.write('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">\n'
                  % (width, 2 * height, width, 2 * height))
        out.write('<rect width="100%" height="100%" fill="white"/>\n')
        out.write("\n".join(svg))
        out.write("\n</svg>\n")
    for line in report:
        print(line)
    print("wrote " + output)


if __name__ == "__main__":
    main()
