#!/usr/bin/env python3
"""A mail server for tests: listens on 127.0.0.1 at a free port, accepts every message and writes
each as a JSON record into a folder, for the test to read.

    smtp_capture.py FOLDER [--tls CERT KEY] [--silent]

--tls offers STARTTLS with that certificate and key (never required); --silent accepts
connections and never answers. When listening, prints "PORT <n>" on a line of its own; runs
until its standard input closes.

A record (FOLDER/mail-<n>.json, written to a temporary name and renamed, so a record that is
there is whole) holds: "mail_from" and "rcpt_tos" (the envelope), "tls" (whether STARTTLS had
run), "headers" (every header line as [name, decoded value], in order), "content_type" and
"body" (the decoded text of the first text part, lines ending in LF), all as decoded by Python's
email package, and "raw", the message as transmitted.
"""
import asyncio
import email
import email.policy
import json
import logging
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP


class Capture:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.default)
        part = next((p for p in message.walk() if p.get_content_maintype() == "text"), None)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": list(envelope.rcpt_tos),
            "tls": session.ssl is not None,
            "headers": [[name, str(value)] for name, value in message.items()],
            "content_type": part.get_content_type() if part is not None else "",
            "body": part.get_content().replace("\r\n", "\n") if part is not None else "",
            "raw": envelope.original_content.decode("ascii", "replace"),
        }
        self.count += 1
        name = os.path.join(self.folder, "mail-%d.json" % self.count)
        with open(name + ".part", "w", encoding="utf-8") as f:
            json.dump(record, f, ensure_ascii=False)
        os.rename(name + ".part", name)
        return "250 Message accepted for delivery"


async def main():
    # A client that refuses the certificate is a case the tests make on purpose: no trace of it.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    args = sys.argv[1:]
    folder = args[0]
    tls_context = None
    if "--tls" in args:
        at = args.index("--tls")
        tls_context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        tls_context.load_cert_chain(args[at + 1], args[at + 2])
    loop = asyncio.get_running_loop()
    if "--silent" in args:
        async def silent(reader, writer):
            await reader.read()  # never answers; ends when the client goes
            writer.close()
        server = await asyncio.start_server(silent, "127.0.0.1", 0)
    else:
        handler = Capture(folder)
        server = await loop.create_server(
            lambda: SMTP(handler, hostname="localhost", tls_context=tls_context, require_starttls=False,
                         enable_SMTPUTF8=True),
            "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    # Runs until the test closes standard input.
    await loop.run_in_executor(None, sys.stdin.read)
    server.close()


if __name__ == "__main__":
    asyncio.run(main())
