"""finworld.Model against finworld-batch: the same runs, files, pictures and errors."""
import ctypes
import gc
import io
import os
import subprocess
import sys
import textwrap
import threading
import time

import matplotlib.image
import numpy as np
import pandas as pd
import pytest

import finworld
import conftest
from conftest import batch, run_program, set_words

# Parameter sets that reach the model's different paths: the defaults, a crowded small
# world, one without females, an odd narrow one with other reals.
RUNS = [
    pytest.param(321654789, {}, 0, id="defaults"),
    pytest.param(7, {"numMenAgents": 200, "numFemAgents": 120, "worldXSize": 40, "worldYSize": 30}, 0, id="crowded"),
    pytest.param(99, {"numFemAgents": 0, "bef": 0.9, "eps": 0.01}, 0, id="no-females"),
    pytest.param(4242, {"worldXSize": 13, "worldYSize": 7, "numMenAgents": 10, "numFemAgents": 5, "delt": 0.5,
                        "mingam": 0.002, "maxgam": 0.003, "minInitialFin": 0, "maxInitialFin": 5000}, 3,
                 id="narrow-on-3-threads"),
]
TICKS = 60


def batch_outputs(folder, seed, parameters, ticks, *extra):
    paths = {kind: os.path.join(folder, "batch." + kind) for kind in ("csv", "state", "png", "ckpt")}
    batch("--seed=%d" % seed, "--ticks=%d" % ticks, "--csv=" + paths["csv"], "--state=" + paths["state"],
          "--png=" + paths["png"], "--checkpoint=" + paths["ckpt"], *set_words(parameters), *extra)
    return paths


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


@pytest.mark.parametrize("seed, parameters, threads", RUNS)
def test_a_model_equals_finworld_batch(folder, seed, parameters, threads):
    paths = batch_outputs(folder, seed, parameters, TICKS)
    model = finworld.Model(seed=seed, threads=threads, **parameters)
    frame = model.run(TICKS)
    expected = pd.read_csv(paths["csv"])
    pd.testing.assert_frame_equal(frame, expected, check_exact=True)
    assert list(frame.dtypes) == list(expected.dtypes)
    pd.testing.assert_frame_equal(model.stats(), expected, check_exact=True)
    assert model.tick == TICKS
    assert model.state_text() == read(paths["state"])
    assert model.png() == read(paths["png"], "rb")
    saved = os.path.join(folder, "model.ckpt")
    model.save(saved)
    assert read(saved) == read(paths["ckpt"])


def test_steps_and_runs_add_up_to_one_run(folder):
    paths = batch_outputs(folder, 11, {}, 50)
    model = finworld.Model(seed=11)
    model.step(10)
    first = model.run(25)
    model.step()
    second = model.run(14)
    expected = pd.read_csv(paths["csv"])
    pd.testing.assert_frame_equal(first, expected.iloc[10:35].reset_index(drop=True), check_exact=True)
    pd.testing.assert_frame_equal(second, expected.iloc[36:50].reset_index(drop=True), check_exact=True)
    pd.testing.assert_frame_equal(model.stats(), pd.concat([first, second], ignore_index=True), check_exact=True)
    assert model.state_text() == read(paths["state"])
    empty = finworld.Model().run(0)
    assert list(empty.columns) == list(expected.columns) and len(empty) == 0


def test_checkpoints_go_both_ways(folder):
    whole = batch_outputs(folder, 5, {"numMenAgents": 30}, 90)
    first = os.path.join(folder, "first.ckpt")
    batch("--seed=5", "--ticks=40", "--set", "numMenAgents=30", "--checkpoint=" + first)
    # finworld-batch's checkpoint, resumed in Python.
    resumed = finworld.Model.load(first)
    assert resumed.tick == 40 and resumed.seed == 5 and resumed.parameters["numMenAgents"] == 30
    rows = resumed.run(50)
    pd.testing.assert_frame_equal(rows, pd.read_csv(whole["csv"]).iloc[40:].reset_index(drop=True), check_exact=True)
    assert resumed.state_text() == read(whole["state"])
    # Python's checkpoint, resumed by finworld-batch.
    model = finworld.Model(seed=5, numMenAgents=30)
    model.step(40)
    mine = os.path.join(folder, "mine.ckpt")
    model.save(mine)
    assert read(mine) == read(first)
    state = os.path.join(folder, "resumed.state")
    batch("--resume=" + mine, "--ticks=90", "--state=" + state)
    assert read(state) == read(whole["state"])


def test_a_save_removes_what_a_killed_writer_of_its_file_left(folder):
    ckpt = os.path.join(folder, "run.ckpt")
    writer = subprocess.Popen([conftest.program("finworld-batch"), "--quiet", "--ticks=1000000000",
                               "--checkpoint=" + ckpt, "--checkpoint-every=1", "--set", "worldXSize=9",
                               "--set", "worldYSize=7"])
    left = ".run.ckpt.tmp-%d-" % writer.pid
    deadline = time.monotonic() + 60
    while not any(name.startswith(left) for name in os.listdir(folder)) and time.monotonic() < deadline:
        time.sleep(0.001)
    writer.kill()
    writer.wait()
    assert any(name.startswith(left) for name in os.listdir(folder))
    finworld.Model(seed=3).save(ckpt)
    assert os.listdir(folder) == ["run.ckpt"]


def state_lines(text, heading):
    lines = text.splitlines()
    start = next(i for i, line in enumerate(lines) if line.split()[0] == heading)
    count = int(lines[start].split()[1]) if heading != "field" else int(lines[1].split()[2])
    return lines[start + 1:start + 1 + count]


def test_views_are_the_model_s_own_lattices(folder):
    model = finworld.Model(seed=3, worldXSize=31, worldYSize=17)
    field, display = model.field, model.display
    assert field.shape == (17, 31) and display.shape == (17, 31) and field.dtype == np.int32
    with pytest.raises(ValueError):
        field[0, 0] = 1
    model.step(20)
    # The view taken before the steps shows the stepped lattice: no copy, rows as the state file's.
    rows = [[int(v) for v in line.split()] for line in state_lines(model.state_text(), "field")]
    assert field.tolist() == rows
    assert np.shares_memory(field, model.field) and not np.shares_memory(field, display)
    checkpoint = os.path.join(folder, "views.ckpt")
    model.save(checkpoint)
    lines = read(checkpoint).splitlines()
    start = lines.index("display 31 17")
    assert display.tolist() == [[int(v) for v in line.split()] for line in lines[start + 1:start + 18]]
    # The views keep the model alive.
    expected = field.copy()
    del model
    gc.collect()
    assert (field == expected).all()


def test_agents_in_list_order(folder):
    model = finworld.Model(seed=8, numMenAgents=12, numFemAgents=9)
    model.step(15)
    text = model.state_text()
    males, females = model.males(), model.females()
    assert males.dtype.names == ("x", "y", "menFin", "menGam") and females.dtype.names == ("x", "y")
    # The state file's reals are %.17g: they read back to the very doubles.
    expected_males = [tuple(int(w) if i < 2 else float(w) for i, w in enumerate(line.split()))
                      for line in state_lines(text, "men")]
    assert [tuple(m.item()) for m in males] == expected_males
    assert [tuple(f.item()) for f in females] == [tuple(map(int, line.split())) for line in state_lines(text, "women")]
    agents = model.agents()
    assert list(agents.columns) == ["kind", "x", "y", "menFin", "menGam"]
    assert (agents.kind == "male").sum() == 12 and (agents.kind == "female").sum() == 9
    assert agents[agents.kind == "male"].menFin.tolist() == [m[2] for m in expected_males]
    assert agents[agents.kind == "female"].menFin.isna().all()


def test_pictures_are_finworld_batch_s(folder):
    model = finworld.Model(seed=2, worldXSize=20, worldYSize=12)
    model.step(10)
    png = os.path.join(folder, "w.png")
    batch("--seed=2", "--ticks=10", "--set", "worldXSize=20", "--set", "worldYSize=12", "--zoom=3", "--png=" + png)
    assert model.png(3) == read(png, "rb")
    assert model._repr_png_() == model.png(finworld.DEFAULT_ZOOM)
    image = model.rgb(3)
    assert image.shape == (36, 60, 3) and image.dtype == np.uint8
    decoded = matplotlib.image.imread(io.BytesIO(model.png(3)), format="png")
    assert (np.round(decoded[:, :, :3] * 255).astype(np.uint8) == image).all()
    with pytest.raises(ValueError):
        model.rgb(0)


def test_parameters_come_from_the_model(folder):
    # --help lists the table as "  name=default  description" lines after its
    # "NAME is one of these parameters" paragraph.
    help_text = batch("--help").stdout
    listed = help_text[help_text.index("NAME is one of these parameters"):].split("\n\n")[0]
    rows = [line.split(None, 1) for line in listed.splitlines() if line.startswith("  ")]
    assert [(p.name, repr(p.default), p.description) for p in finworld.PARAMETERS] == [
        (word.split("=")[0], word.split("=")[1], description) for word, description in rows]
    defaults = finworld.Model().parameters
    assert {p.name: p.default for p in finworld.PARAMETERS} == defaults
    assert all(isinstance(p.default, p.type) for p in finworld.PARAMETERS)


@pytest.mark.parametrize("name", ["finworld", "finworld-batch", "finworld-sweep"])
def test_the_build_id_is_the_programs(name):
    version = run_program(name, "--version").stdout.splitlines()
    assert version[1] == "build " + finworld.BUILD_ID


REFUSALS = [
    ({"worldXSize": 0}, finworld.ModelError, "FinSpace was created with an invalid size"),
    ({"worldXSize": 2**31 - 1, "worldYSize": 2**31 - 1}, finworld.ModelError, "FinSpace"),
    ({"numMenAgents": 1.5}, finworld.ModelError, "is not a whole number"),
    ({"numMenAgents": 2**31}, finworld.ModelError, "out of range"),
    ({"eps": float("nan")}, finworld.ModelError, "eps"),
    ({"nosuch": 1}, finworld.ModelError, "unknown parameter"),
    ({"eps": "0.1"}, TypeError, "eps must be an int"),
    ({"numMenAgents": True}, TypeError, "numMenAgents must be an int"),
    ({"seed": 0}, ValueError, "seed 0 is outside"),
    ({"seed": 2**32}, ValueError, "seed 4294967296 is outside"),
    ({"threads": -1}, ValueError, "threads -1 is outside"),
]


@pytest.mark.parametrize("arguments, kind, message", REFUSALS)
def test_refusals_raise_and_leave_the_interpreter(arguments, kind, message):
    with pytest.raises(kind, match=message):
        finworld.Model(**arguments)
    assert issubclass(finworld.ModelError, ValueError)


def test_refused_files(folder):
    damaged = os.path.join(folder, "damaged.ckpt")
    finworld.Model().save(damaged)
    text = read(damaged)
    with open(damaged, "w") as out:
        out.write(text.replace("tick 0", "tick 1"))
    with pytest.raises(finworld.ModelError, match="cannot resume from"):
        finworld.Model.load(damaged)
    with pytest.raises(finworld.ModelError, match="cannot resume from"):
        finworld.Model.load(os.path.join(folder, "missing.ckpt"))
    with pytest.raises(OSError):
        finworld.Model().save(folder)


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def test_a_thousand_refusals_leave_an_exact_model_and_no_memory(folder):
    reference = finworld.Model(seed=6, numMenAgents=80)
    reference.step(30)
    for _ in range(50):
        with pytest.raises(finworld.ModelError):
            finworld.Model(worldXSize=0)
    before = resident_bytes()
    for i in range(1000):
        with pytest.raises(finworld.ModelError):
            finworld.Model(worldYSize=0) if i % 2 else finworld.Model(numMenAgents=100, worldXSize=-3)
    growth = resident_bytes() - before
    assert growth < 1 << 20, "%d bytes more after 1000 refused models" % growth
    model = finworld.Model(seed=6, numMenAgents=80)
    model.step(30)
    assert model.state_text() == reference.state_text()


# 53-bit precision, round toward zero, both; fesetround also sets the SSE unit's rounding.
CONTROL_WORDS = [pytest.param(0x027F, None, id="53-bit"), pytest.param(0x0C7F, None, id="toward-zero"),
                 pytest.param(0x0E7F, None, id="53-bit-toward-zero"), pytest.param(None, 0x0C00, id="fesetround")]


@pytest.mark.parametrize("word, rounding", CONTROL_WORDS)
def test_the_caller_s_control_word_does_not_matter(word, rounding):
    reference = finworld.Model(seed=12, numMenAgents=100, numFemAgents=100)
    reference.run(40)
    seen = {}

    def on_a_thread():
        if word is not None:
            finworld._finworld._set_x87_control_word(word)
        else:
            ctypes.CDLL(None).fesetround(rounding)
        before = finworld._finworld._x87_control_word()
        model = finworld.Model(seed=12, numMenAgents=100, numFemAgents=100, threads=2)
        seen["rows"] = model.run(40)
        seen["state"] = model.state_text()
        seen["words"] = (before, finworld._finworld._x87_control_word())

    thread = threading.Thread(target=on_a_thread)
    thread.start()
    thread.join()
    before, after = seen["words"]
    assert before != 0x037F and after == before  # set on the thread, given back after the calls
    assert seen["state"] == reference.state_text()
    pd.testing.assert_frame_equal(seen["rows"], reference.stats(), check_exact=True)


def test_two_models_on_two_threads(folder):
    expected = {}
    for seed in (21, 22):
        model = finworld.Model(seed=seed, worldXSize=100, worldYSize=100)
        model.step(300)
        expected[seed] = model.state_text()
    results = {}

    def run(seed):
        model = finworld.Model(seed=seed, worldXSize=100, worldYSize=100)
        model.step(300)
        results[seed] = model.state_text()

    threads = [threading.Thread(target=run, args=(seed,)) for seed in (21, 22)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == expected


def test_step_lets_other_python_threads_run():
    model = finworld.Model(worldXSize=120, worldYSize=120)
    target = 20000
    stepping = threading.Thread(target=model.step, args=(target,))
    stepping.start()
    seen_between = set()
    while stepping.is_alive():
        tick = model.tick
        if 0 < tick < target:
            seen_between.add(tick)
    stepping.join()
    assert model.tick == target
    # This thread ran Python while the other one stepped, and saw the ticks go by in chunks.
    assert seen_between, "no tick seen while the model stepped: the GIL was held"


CTRL_C = textwrap.dedent("""
    import os, signal, threading, time
    import finworld
    model = finworld.Model(worldXSize=120, worldYSize=120)
    model.step(3)
    sent = []
    def interrupt():
        while model.tick < 10:
            time.sleep(0.01)
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)
    threading.Thread(target=interrupt).start()
    try:
        model.step(10**9)
    except KeyboardInterrupt:
        latency = time.monotonic() - sent[0]
    tick = model.tick
    model.step(5)
    again = finworld.Model(worldXSize=120, worldYSize=120)
    again.step(tick + 5)
    print(latency, tick, again.state_text() == model.state_text())
""")


def test_ctrl_c_stops_a_step_at_a_tick_boundary():
    done = subprocess.run([sys.executable, "-c", CTRL_C], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    latency, tick, same = done.stdout.split()
    assert 10 <= int(tick) < 10**9
    assert same == "True"  # stopped between ticks, and goes on exactly
    assert float(latency) < 1.0, "Ctrl-C took %s s" % latency
