#!/usr/bin/env python3
"""The one-command cluster: service/deploy/cluster with two instances on its own PostgreSQL behind
nginx. Two devices log in through the one address, one pushes and the other pulls; both instances
answer; a stop ends every process it started, and a second start finds the data where it was.

Usage: cluster_test.py SOURCE_DIR BUILD_DIR WORK_DIR
"""
import glob
import http.client
import json
import os
import stat
import random
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import time

SOURCE, BUILD, WORK = (os.path.abspath(a) for a in sys.argv[1:4])
EMAIL = "learner@example.com"
STARTED = []  # every cluster process, ended at the test's end whatever happened


def free_port():
    while True:
        port = random.randint(20000, 40000)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue


class Cluster:
    def __init__(self, port):
        self.port = port
        self.out_path = os.path.join(WORK, "cluster.out")
        # What the cluster prints holds login codes: readable by this user only.
        self.out = os.fdopen(os.open(self.out_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND, 0o600), "a")
        ready = "Start the app against it with: scripts/run --service-url https://localhost:%d" % port
        earlier = self.text().count(ready) if os.path.exists(self.out_path) else 0
        self.proc = subprocess.Popen(
            [os.path.join(SOURCE, "service", "deploy", "cluster"), BUILD, "2", "--port", str(port),
             "--recogniser", "fixture"],
            stdout=self.out, stderr=subprocess.STDOUT, env=dict(os.environ, SONAVI_CLUSTER_DIR=WORK + "/data"),
            start_new_session=True)
        STARTED.append(self.proc)
        deadline = time.time() + 120
        while self.text().count(ready) == earlier:
            if self.proc.poll() is not None or time.time() > deadline:
                raise AssertionError("the cluster did not start:\n" + self.text())
            time.sleep(0.2)
        self.tls = ssl.create_default_context(cafile=WORK + "/data/nginx/localhost.crt")

    def text(self):
        with open(self.out_path) as f:
            return f.read()

    def call(self, method, path, body=None, token=None):
        conn = http.client.HTTPSConnection("localhost", self.port, context=self.tls, timeout=30)
        headers = {"Content-Type": "application/json"}
        if token:
            headers["Authorization"] = "Bearer " + token
        conn.request(method, path, json.dumps(body) if body is not None else None, headers)
        answer = conn.getresponse()
        data = answer.read()
        conn.close()
        try:
            return answer.status, json.loads(data) if data else None
        except ValueError:
            return answer.status, data  # nginx's own page when no instance answered


    def login(self, device):
        taken = len(re.findall(r"login code for %s: " % re.escape(EMAIL), self.text()))
        status, _ = self.call("POST", "/api/auth/send-code", {"email": EMAIL})
        assert status == 200, status
        deadline = time.time() + 10
        while True:
            codes = re.findall(r"login code for %s: (\d+)" % re.escape(EMAIL), self.text())
            if len(codes) > taken:
                break
            assert time.time() < deadline, "no login code printed"
            time.sleep(0.05)
        status, body = self.call("POST", "/api/auth/login", {"email": EMAIL, "code": codes[-1], "deviceName": device,
                                                              "fingerprint": "fingerprint-" + device})
        assert status == 200, (status, body)
        return body["token"]

    def pulled_words(self, token):
        status, body = self.call("POST", "/api/sync/pull", {"table": "words", "lastSyncAt": None, "offset": 0,
                                                            "limit": 500}, token)
        assert status == 200, (status, body)
        return sorted(r["word"] for r in body["records"] if not r.get("isDeleted"))

    def stop(self, signals=1):
        for _ in range(signals):
            self.proc.send_signal(signal.SIGTERM)
            time.sleep(0.05)
        self.proc.wait(timeout=60)


def processes_under(path):
    found = []
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if path.encode() in f.read():
                        found.append(pid)
            except OSError:
                pass
    return found


def read(path):
    with open(path) as f:
        return f.read()


def service_processes():
    """The cluster's sonavi-service processes, oldest first."""
    found = []
    for pid in processes_under(WORK + "/data"):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if not f.read().split(b"\0")[0].endswith(b"/sonavi-service"):
                    continue
            with open("/proc/%s/stat" % pid) as f:
                started = int(f.read().rsplit(")", 1)[1].split()[19])
            found.append((started, int(pid)))
        except OSError:
            pass
    return [pid for _, pid in sorted(found)]


def pg_ctl(args):
    command = [sorted(glob.glob("/usr/lib/postgresql/*/bin/pg_ctl"))[-1]] + args
    if os.getuid() == 0:
        command = ["runuser", "-u", "postgres", "--"] + command
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, timeout=60)


def stop_leftover_server():
    """A database server a failed run left behind is stopped before its folder goes."""
    data = WORK + "/data/postgres/data"
    if not os.path.exists(data + "/postmaster.pid"):
        return
    pg_ctl = sorted(glob.glob("/usr/lib/postgresql/*/bin/pg_ctl"))[-1]
    command = [pg_ctl, "-D", data, "-m", "immediate", "-w", "stop"]
    if os.getuid() == 0:
        command = ["runuser", "-u", "postgres", "--"] + command
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def word(text, stamp):
    return {"word": text, "groupId": "default", "meaning": "m", "interval": 1, "easeFactor": 2.5,
            "nextReview": "2024-05-10T00:00:00.000Z", "updatedAt": stamp, "isDeleted": False}


def main():
    stop_leftover_server()
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    try:
        run()
    finally:
        for proc in STARTED:
            if proc.poll() is None:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        stop_leftover_server()


def run():
    port = free_port()
    cluster = Cluster(port)
    try:
        a = cluster.login("device-a")
        b = cluster.login("device-b")
        records = [word("w%02d" % i, "2024-05-06T07:00:%02d.000Z" % i) for i in range(20)]
        for start in range(0, 20, 5):
            status, body = cluster.call("POST", "/api/sync/push", {"table": "words", "records": records[start:start + 5]}, a)
            assert status == 200, (status, body)
        assert cluster.pulled_words(b) == ["w%02d" % i for i in range(20)]
        # A second cluster on the same folder is refused while this one runs.
        second = subprocess.run([os.path.join(SOURCE, "service", "deploy", "cluster"), BUILD, "1", "--port",
                                 str(free_port())], capture_output=True, text=True, timeout=60,
                                env=dict(os.environ, SONAVI_CLUSTER_DIR=WORK + "/data"))
        assert second.returncode == 1 and "another cluster runs on" in second.stderr, second
        # nginx hands the calls to both instances in turn.
        for i in (1, 2):
            log = WORK + "/data/instance-%d.log" % i
            with open(log) as f:
                assert "POST /api/sync/" in f.read(), "instance %d answered no sync call" % i
            # It holds login codes: the owner's alone.
            mode = stat.S_IMODE(os.stat(log).st_mode)
            assert mode == 0o600, "instance-%d.log has mode %o" % (i, mode)
        # An instance killed outright is started again on its port; the others, nginx and the
        # database go on, and the cluster keeps answering.
        first, second_instance = service_processes()
        os.kill(first, signal.SIGKILL)
        deadline = time.time() + 30
        while len(re.findall(r"^listening on http://", read(WORK + "/data/instance-1.log"), re.M)) < 2:
            assert cluster.proc.poll() is None, "the cluster ended when an instance died:\n" + cluster.text()
            assert time.time() < deadline, "instance 1 was not started again:\n" + cluster.text()
            time.sleep(0.1)
        assert cluster.proc.poll() is None, "the cluster ended when an instance died"
        assert second_instance in service_processes(), "the other instance was stopped"
        for _ in range(10):
            assert cluster.pulled_words(b) == ["w%02d" % i for i in range(20)]
        ports = re.findall(r"^listening on http://127.0.0.1:(\d+)$", read(WORK + "/data/instance-1.log"), re.M)
        assert len(set(ports)) == 1, "instance 1 came back on another port: %s" % ports
        # The database stopped for a few seconds under the instances: calls fail while it is away,
        # no instance ends, and both answer again soon after it is back.
        instances = service_processes()
        pg_port, pgdir = re.search(r"PostgreSQL on 127.0.0.1:(\d+), its files in (\S+)", cluster.text()).groups()
        pg_ctl(["-D", pgdir + "/data", "-m", "fast", "-w", "stop"])
        for _ in range(3):
            status, _ = cluster.call("POST", "/api/sync/pull", {"table": "words", "lastSyncAt": None, "limit": 5}, b)
            assert status >= 500, "a pull answered %d with the database away" % status
            time.sleep(1)
        pg_ctl(["-D", pgdir + "/data", "-l", pgdir + "/server.log", "-w", "-o",
                "-c listen_addresses=127.0.0.1 -p %s -k ''" % pg_port, "start"])
        deadline = time.time() + 5
        answered = set()
        while len(answered) < 2:
            status, _ = cluster.call("GET", "/api/user/profile", None, b)
            if status == 200:
                answered.add(len(answered))
            assert time.time() < deadline, "the cluster did not answer within 5 s of the database's return"
            time.sleep(0.1)
        assert service_processes() == instances, "an instance ended while the database was away"
        for _ in range(4):
            assert cluster.pulled_words(b) == ["w%02d" % i for i in range(20)]
    finally:
        cluster.stop()
    assert processes_under(WORK + "/data") == [], "processes left after the stop"
    assert not os.path.exists(WORK + "/data/postgres/data/postmaster.pid"), "PostgreSQL still running"

    cluster = Cluster(port)
    try:
        assert cluster.pulled_words(b) == ["w%02d" % i for i in range(20)], "the data did not outlive the stop"
    finally:
        # A second signal during the clean-up (timeout passes its own on) still stops everything.
        cluster.stop(signals=2)
    assert processes_under(WORK + "/data") == [], "processes left after a stop signalled twice"
    assert not os.path.exists(WORK + "/data/postgres/data/postmaster.pid"), "PostgreSQL still running"
    shutil.rmtree(WORK, ignore_errors=True)
    print("cluster: 2 instances, login, push, pull, stop and restart passed")


if __name__ == "__main__":
    main()
