#!/usr/bin/python3
"""Runs one online scenario against the local servers (servers.py) and checks its trace.

  run_scenario.py CATCREW NAME.scn

The game is pointed at the servers with --set: the feed folder, the time endpoint, both visitor
counters, the SMTP server and the test CA. The scenario's own lines starting "#!" add to that:

  #! set KEY=VALUE     one more setting ($HTTPS and $HTTP stand for the servers' addresses)
  #! time ANSWER       the next answer of the time endpoint (one a line, the last one repeats;
                       "!404" answers 404, "!drop" drops the connection)
  #! mail FILE         the one mail the SMTP server must have received: a JSON object with
                       "subject" and "body"
  #! nomail            the SMTP server must have received nothing

NAME.expect is checked by the game itself (--expect), after $HTTPS and $HTTP are filled in; in
the scenario and the expectations alike, $CA and $OTHER_CA stand for the test CA's file and for
one of a CA that signed nothing the servers show.
"""

import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import servers  # noqa: E402


def main():
    catcrew, scenario = sys.argv[1], os.path.abspath(sys.argv[2])
    base = scenario[: -len(".scn")]
    with tempfile.TemporaryDirectory(prefix="catcrew-online-") as work:
        info, stop = servers.start(os.path.join(work, "servers"))
        try:
            return run(catcrew, scenario, base, work, info)
        finally:
            stop()


def run(catcrew, scenario, base, work, info):
    def fill(text):
        for name, value in (("$HTTPS", info["https"]), ("$HTTP", info["http"]), ("$OTHER_CA", info["other_ca_file"]),
                            ("$CA", info["ca_file"])):
            text = text.replace(name, value)
        return text
    settings = [
        f"net.ca_file={info['ca_file']}", "net.connect_timeout=2", "net.timeout=2",
        f"online.feed_base_url={info['https']}/crosspromo/",
        f"TimeManager._url={info['https']}/time/getTime.php",
        f"Track.URL_WIDGET={info['https']}/widget/velmora",
        f"VelmoraConfig.android_stat={info['https']}/counter/android",
        f"VelmoraConfig.ios_stat={info['https']}/counter/ios",
        "mail.smtp_host=127.0.0.1", f"mail.smtp_port={info['smtp_port']}",
        f"RateUs.mailFrom={info['mail_user']}", "RateUs.mailTo=maker@catcrew.test",
    ]
    times, mail, nomail = [], None, False
    with open(scenario) as f:
        for line in f:
            if not line.startswith("#! "):
                continue
            word, _, rest = line[3:].rstrip("\n").partition(" ")
            if word == "set":
                settings.append(fill(rest))
            elif word == "time":
                times.append(rest)
            elif word == "mail":
                with open(os.path.join(os.path.dirname(scenario), rest)) as m:
                    mail = json.load(m)
            elif word == "nomail":
                nomail = True
    if times:
        with open(info["time_answers"], "w") as f:
            f.write("\n".join(times) + "\n")
    expect = os.path.join(work, "expect")
    with open(base + ".expect") as src, open(expect, "w") as dst:
        dst.write(fill(src.read()))

    command = [catcrew, "--data", os.path.join(work, "data")]
    for s in settings:
        command += ["--set", s]
    # The scenario's own lines may name the servers and CAs too; a copy with them filled in runs,
    # line for line the same.
    filled = os.path.join(work, os.path.basename(scenario))
    with open(scenario) as src, open(filled, "w") as dst:
        dst.write(fill(src.read()))
    command += ["script", filled, "--expect", expect]
    # The password comes from the environment, as a packaged game would take it.
    env = dict(os.environ, CATCREW_RATEUS_MAILFROMPASSWORD=info["mail_password"], ALSOFT_DRIVERS="null",
               LANG="de_DE.UTF-8")
    for name in ("LC_ALL", "LC_MESSAGES"):
        env.pop(name, None)
    result = subprocess.run(command, env=env, timeout=300, capture_output=True, text=True)
    sys.stdout.write(result.stdout)
    sys.stderr.write(result.stderr)
    if info["mail_password"] in result.stdout or info["mail_password"] in result.stderr:
        print("the mail password reached the trace or the log")
        return 1
    if result.returncode != 0:
        return result.returncode

    received = sorted(os.listdir(info["mailbox"]))
    if nomail and received:
        print(f"expected no mail, got {len(received)}")
        return 1
    if mail is not None:
        if len(received) != 1:
            print(f"expected one mail, got {len(received)}")
            return 1
        with open(os.path.join(info["mailbox"], received[0])) as f:
            got = json.load(f)
        data = got["data"].replace("\r\n", "\n")
        headers, _, body = data.partition("\n\n")
        subject = next((h[len("Subject: "):] for h in headers.split("\n") if h.startswith("Subject: ")), None)
        want_body = mail["body"]
        if not got["tls"] or got["login"] != info["mail_user"]:
            print("the mail did not come over STARTTLS with the login")
            return 1
        if subject != mail["subject"] or body != want_body:
            print("mail differs:\n" + json.dumps({"subject": subject, "body": body}, indent=1))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
