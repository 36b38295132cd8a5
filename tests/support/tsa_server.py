#!/usr/bin/env python3
"""A stand-in RFC 3161 timestamp server for tests, on 127.0.0.1 only.

Answers every POSTed TimeStampReq with `openssl ts -reply`, signed by the
timestamp authority of a throwaway maker (scripts/make-test-maker: tsa.pem,
tsa.key, ca.pem). Writes its port to --port-file once it listens, and stops
by itself after --max-requests answers or --seconds seconds.
"""
import argparse
import http.server
import os
import subprocess
import sys
import tempfile
import threading

CONFIG = """[ tsa ]
default_tsa = tsa_config1
[ tsa_config1 ]
serial = {dir}/tsaserial
crypto_device = builtin
signer_cert = {maker}/tsa.pem
certs = {maker}/ca.pem
signer_key = {maker}/tsa.key
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = yes
tsa_name = yes
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--maker", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--seconds", type=float, default=300)
    ap.add_argument("--max-requests", type=int, default=50)
    args = ap.parse_args()
    maker = os.path.abspath(args.maker)
    state = tempfile.mkdtemp(prefix="tsa-")
    with open(os.path.join(state, "tsaserial"), "w") as f:
        f.write("01\n")
    config = os.path.join(state, "tsa.cnf")
    with open(config, "w") as f:
        f.write(CONFIG.format(dir=state, maker=maker))
    answered = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            query = self.rfile.read(length) if 0 < length <= 65536 else b""
            qpath = os.path.join(state, "query.tsq")
            rpath = os.path.join(state, "reply.tsr")
            with open(qpath, "wb") as f:
                f.write(query)
            done = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", qpath,
                                   "-out", rpath], capture_output=True)
            if done.returncode != 0:
                self.send_error(400)
            else:
                with open(rpath, "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)
            answered[0] += 1
            if answered[0] >= args.max_requests:
                threading.Thread(target=server.shutdown, daemon=True).start()

        def log_message(self, *a):
            pass

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(tmp, args.port_file)
    timer = threading.Timer(args.seconds, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever()
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
