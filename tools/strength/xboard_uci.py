#!/usr/bin/env python3
"""Plays an xboard (CECP) engine behind a UCI front, for match runners that
speak UCI only: tools/strength/xboard_uci.py /usr/games/sjeng [ARG...]

Polyglot adapts UCI engines to xboard GUIs, not the other way round, so the
xboard engines of the strength ladder (Fairy-Max, Phalanx, Sjeng, HoiChess)
are run through this instead. It keeps the engine in "force" mode between
moves and feeds it only the new moves while the game goes on, so the
engine's hash and its own game history are kept; a position that does not
extend the last one starts a new game. Engines without "setboard" get the
position through "edit" (white to move only, castling as the pieces stand).
"""
import queue
import re
import subprocess
import sys
import threading

THINKING = re.compile(r"^\s*(\d+)[.&]?\s+(-?\d+)\s+(\d+)\s+(\d+)")
PIECES = "PNBRQK"


def out(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


class Engine:
    def __init__(self, argv):
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        self.features = {}
        self.send("xboard")
        self.send("protover 2")
        self._wait_features()
        self.send("accepted done")
        self.ping_count = 0

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def send(self, line):
        try:
            self.proc.stdin.write(line + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            sys.exit(1)

    def _wait_features(self):
        while True:
            try:
                line = self.lines.get(timeout=2.0)
            except queue.Empty:
                return  # protocol 1 engine: no features
            if line is None:
                sys.exit(1)
            if line.startswith("feature "):
                for key, value in re.findall(r'(\w+)=("[^"]*"|\S+)', line):
                    self.features[key] = value.strip('"')
                    if key == "done" and value == "1":
                        return

    def sync(self):
        if self.features.get("ping") != "1":
            return
        self.ping_count += 1
        self.send(f"ping {self.ping_count}")
        while True:
            line = self.lines.get()
            if line is None:
                sys.exit(1)
            if line.strip() == f"pong {self.ping_count}":
                return


def edit_commands(fen):
    board, side = fen.split()[0], fen.split()[1]
    if side != "w":
        raise ValueError("edit mode needs white to move")
    white, black = [], []
    for r, row in enumerate(board.split("/")):
        f = 0
        for ch in row:
            if ch.isdigit():
                f += int(ch)
                continue
            sq = "abcdefgh"[f] + str(8 - r)
            (white if ch.isupper() else black).append(ch.upper() + sq)
            f += 1
    return ["edit", "#"] + white + ["c"] + black + ["."]


def parse_move(text, white_to_move):
    m = text.strip().rstrip("+#").replace("=", "")
    if m in ("O-O", "0-0", "O-O-O", "0-0-0"):
        rank = "1" if white_to_move else "8"
        return ("e" + rank + ("g" if len(m) == 3 else "c") + rank)
    if len(m) == 5:
        m = m[:4] + m[4].lower()
    return m


def main():
    engine = Engine(sys.argv[1:])
    name = engine.features.get("myname", sys.argv[1])
    base, moves = None, []          # position of the last "position" command
    sent_base, sent_moves = None, None  # what the engine's board holds
    searching = False

    def white_to_move():
        side = "w" if base == "startpos" else base.split()[1]
        return (side == "w") == (len(moves) % 2 == 0)

    def wait_move():
        nonlocal sent_moves
        white = white_to_move()
        while True:
            line = engine.lines.get()
            if line is None:
                sys.exit(1)
            words = line.split()
            if not words:
                continue
            if words[0] == "move" and len(words) > 1:
                move = parse_move(words[1], white)
                break
            if len(words) >= 4 and words[:3] == ["My", "move", "is:"]:
                move = parse_move(words[3], white)
                break
            if words[0] == "resign" or "resign" in words[-1:]:
                out("info string engine resigns")
                continue
            t = THINKING.match(line)
            if t:
                depth, score, cs, nodes = t.groups()
                out(f"info depth {depth} score cp {score} time {int(cs) * 10} nodes {nodes}")
        engine.send("force")
        sent_moves = moves + [move]
        out(f"bestmove {move}")

    commands = queue.Queue()
    threading.Thread(target=lambda: [commands.put(l) for l in sys.stdin] + [commands.put(None)],
                     daemon=True).start()
    waiter = None
    while True:
        line = commands.get()
        if line is None:
            break
        words = line.split()
        if not words:
            continue
        cmd = words[0]
        if cmd == "uci":
            out(f"id name {name}")
            out("id author (xboard engine)")
            out("uciok")
        elif cmd == "isready":
            if waiter is None or not waiter.is_alive():
                engine.sync()
            out("readyok")
        elif cmd == "ucinewgame":
            sent_base = None
        elif cmd == "position":
            if len(words) > 1 and words[1] == "startpos":
                base, rest = "startpos", words[2:]
            elif len(words) > 2 and words[1] == "fen":
                i = words.index("moves") if "moves" in words else len(words)
                base, rest = " ".join(words[2:i]), words[i:]
            else:
                continue
            moves = rest[1:] if rest and rest[0] == "moves" else []
        elif cmd == "go":
            args = dict(zip(words[1::2], words[2::2]))
            white = white_to_move()
            own = int(float(args.get("wtime" if white else "btime", 0)))
            opp = int(float(args.get("btime" if white else "wtime", 0)))
            inc = float(args.get("winc" if white else "binc", 0)) / 1000
            if (sent_base == base and sent_moves is not None
                    and moves[:len(sent_moves)] == sent_moves):
                todo = moves[len(sent_moves):]
            else:
                engine.send("new")
                engine.send("force")
                engine.send("post")
                engine.send("easy")
                if base != "startpos":
                    if engine.features.get("setboard") == "1":
                        engine.send(f"setboard {base}")
                    else:
                        for c in edit_commands(base):
                            engine.send(c)
                secs = max(1, own // 1000)
                engine.send(f"level 0 {secs // 60}:{secs % 60:02d} {inc:g}")
                sent_base, todo = base, moves
            for m in todo:
                engine.send(("usermove " if engine.features.get("usermove") == "1" else "") + m)
            sent_moves = list(moves)
            if "movetime" in args:
                engine.send(f"st {max(1, int(args['movetime']) // 1000)}")
            if own:
                engine.send(f"time {own // 10}")
                engine.send(f"otim {opp // 10}")
            engine.send("go")
            searching = True
            waiter = threading.Thread(target=wait_move, daemon=True)
            waiter.start()
        elif cmd == "stop":
            if searching:
                engine.send("?")
        elif cmd == "quit":
            break
    engine.send("quit")
    try:
        engine.proc.wait(timeout=2)
    except subprocess.TimeoutExpired:
        engine.proc.kill()


if __name__ == "__main__":
    main()
