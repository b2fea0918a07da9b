#!/usr/bin/env python3
"""Makes castling-perft.epd: perft 3 of random king and rook placements with
random castling letters, read both as standard chess and as Chess960.

The counts come from the small move generator below, written apart from the
engine's (mailbox board, legality by making the move and looking for an
attack on the own king, castling by the rules as a player states them), so a
fault shared by the two would have to be made twice.

    python3 tests/data/castling_perft.py > tests/data/castling-perft.epd
    python3 tests/data/castling_perft.py --check tests/data/perft.epd 3

The second form checks this generator against a perft suite up to a depth
(the committed suite to depth 3 agrees: no failures, about 3 minutes).

Castling letters are read as follows (the engine reads them the same way):
  - A colour's letters count only while its king stands on its first rank.
  - 'K' names the outermost own rook on that rank beyond the king towards the
    h-file, 'Q' the outermost towards the a-file; 'A'..'H' name the own rook on
    that file of the rank. A letter naming no rook is dropped.
  - Standard chess keeps a right only with the king on e1/e8 and the rook on
    a corner of that rank.
  - The rook's side of the king decides the side; one right per side and
    colour, the first letter for it wins.
Castling itself: the king goes to g1/c1 and the rook to f1/d1 (rank 8 for
black); every square either piece crosses or lands on must be empty apart from
the two; the king must not be in check, cross an attacked square, or stand in
check afterwards (which also covers a slider behind the castling rook).
"""

import random
import sys

PIECES = "PNBRQK"
KNIGHT = (-21, -19, -12, -8, 8, 12, 19, 21)
DIAG = (-11, -9, 9, 11)
ORTHO = (-10, -1, 1, 10)
KING = DIAG + ORTHO


def sq120(f, r):
    return 21 + f + 10 * r


def file_rank(s):
    return (s - 21) % 10, (s - 21) // 10


class Position:
    def __init__(self, fen, chess960):
        fields = fen.split()
        self.board = [None] * 120  # None off the board, '.' empty, else a letter
        for r in range(8):
            for f in range(8):
                self.board[sq120(f, r)] = "."
        r, f = 7, 0
        for c in fields[0]:
            if c == "/":
                r, f = r - 1, 0
            elif c.isdigit():
                f += int(c)
            else:
                self.board[sq120(f, r)] = c
                f += 1
        self.white = fields[1] == "w"
        self.rights = {}  # (white?, 'K' or 'Q') -> rook square
        for c in fields[2] if len(fields) > 2 else "-":
            self.read_letter(c, chess960)
        self.ep = None
        if len(fields) > 3 and fields[3] != "-":
            self.ep = sq120("abcdefgh".index(fields[3][0]), int(fields[3][1]) - 1)

    def king(self, white):
        k = "K" if white else "k"
        return self.board.index(k)

    def read_letter(self, c, chess960):
        if c.upper() not in "KQABCDEFGH":
            return
        white = c.isupper()
        rank = 0 if white else 7
        rook = "R" if white else "r"
        k = self.king(white)
        kf, kr = file_rank(k)
        if kr != rank:
            return
        files = [f for f in range(8) if self.board[sq120(f, rank)] == rook]
        letter = c.upper()
        if letter == "K":
            beyond = [f for f in files if f > kf]
            rf = max(beyond) if beyond else None
        elif letter == "Q":
            beyond = [f for f in files if f < kf]
            rf = min(beyond) if beyond else None
        else:
            rf = "ABCDEFGH".index(letter)
            if rf not in files:
                rf = None
        if rf is None:
            return
        if not chess960 and (kf != 4 or rf not in (0, 7)):
            return
        side = "K" if rf > kf else "Q"
        self.rights.setdefault((white, side), sq120(rf, rank))

    def own(self, p, white):
        return p not in (None, ".") and p.isupper() == white

    def attacked(self, s, by_white):
        b = self.board

        def enemy(p, letters):
            return p not in (None, ".") and p.isupper() == by_white and p.upper() in letters

        for d in KNIGHT:
            if enemy(b[s + d], "N"):
                return True
        for d in KING:
            if enemy(b[s + d], "K"):
                return True
        for dirs, letters in ((DIAG, "BQ"), (ORTHO, "RQ")):
            for d in dirs:
                t = s + d
                while b[t] == ".":
                    t += d
                if enemy(b[t], letters):
                    return True
        pawn_from = (-9, -11) if by_white else (9, 11)
        return any(enemy(b[s + d], "P") for d in pawn_from)

    def moves(self):
        """Pseudo-legal moves as (from, to, promotion, kind) tuples."""
        b, white, out = self.board, self.white, []
        for s in range(21, 99):
            p = b[s]
            if not self.own(p, white):
                continue
            kind = p.upper()
            if kind == "P":
                up = 10 if white else -10
                last = 7 if white else 0
                start = 1 if white else 6
                _, r = file_rank(s)
                targets = []
                if b[s + up] == ".":
                    targets.append(s + up)
                    if r == start and b[s + 2 * up] == ".":
                        out.append((s, s + 2 * up, None, "double"))
                for d in (up - 1, up + 1):
                    t = s + d
                    if b[t] not in (None, ".") and not self.own(b[t], white):
                        targets.append(t)
                    elif t == self.ep:
                        out.append((s, t, None, "ep"))
                for t in targets:
                    if file_rank(t)[1] == last:
                        for promo in "QRBN":
                            out.append((s, t, promo, "normal"))
                    else:
                        out.append((s, t, None, "normal"))
            elif kind in "NK":
                for d in KNIGHT if kind == "N" else KING:
                    t = s + d
                    if b[t] is not None and not self.own(b[t], white):
                        out.append((s, t, None, "normal"))
            else:
                dirs = {"B": DIAG, "R": ORTHO, "Q": DIAG + ORTHO}[kind]
                for d in dirs:
                    t = s + d
                    while b[t] is not None:
                        if self.own(b[t], white):
                            break
                        out.append((s, t, None, "normal"))
                        if b[t] != ".":
                            break
                        t += d
        out.extend(self.castlings())
        return out

    def castlings(self):
        out = []
        white = self.white
        k = self.king(white)
        rank = 0 if white else 7
        for side in "KQ":
            r = self.rights.get((white, side))
            if r is None:
                continue
            kto = sq120(6 if side == "K" else 2, rank)
            rto = sq120(5 if side == "K" else 3, rank)
            lo, hi = min(k, r, kto, rto), max(k, r, kto, rto)
            if any(self.board[s] != "." for s in range(lo, hi + 1) if s not in (k, r)):
                continue
            step = 1 if kto > k else -1
            crossed = range(k, kto, step) if kto != k else [k]
            if any(self.attacked(s, not white) for s in crossed):
                continue
            out.append((k, r, None, "castle"))
        return out

    def play(self, m):
        """Makes m; returns what is needed to take it back."""
        b = self.board
        frm, to, promo, kind = m
        undo = (list(b), dict(self.rights), self.ep, self.white)
        white = self.white
        king_from = self.king(white)
        self.ep = None
        if kind == "castle":
            rank = 0 if white else 7
            side = "K" if to > frm else "Q"
            king, rook = b[frm], b[to]
            b[frm] = b[to] = "."
            b[sq120(6 if side == "K" else 2, rank)] = king
            b[sq120(5 if side == "K" else 3, rank)] = rook
        else:
            p = b[frm]
            b[frm] = "."
            if kind == "ep":
                b[to + (-10 if white else 10)] = "."
            b[to] = (promo if white else promo.lower()) if promo else p
            if kind == "double":
                self.ep = (frm + to) // 2
        for key, rook_sq in list(self.rights.items()):
            if frm == rook_sq or to == rook_sq or (key[0] == white and frm == king_from):
                del self.rights[key]
        if kind == "castle":
            for key in [key for key in self.rights if key[0] == white]:
                del self.rights[key]
        self.white = not white
        return undo

    def take_back(self, undo):
        self.board, self.rights, self.ep, self.white = undo[0], undo[1], undo[2], undo[3]

    def legal_moves(self):
        result = []
        for m in self.moves():
            undo = self.play(m)
            if not self.attacked(self.king(not self.white), self.white):
                result.append(m)
            self.take_back(undo)
        return result

    def perft(self, depth):
        moves = self.legal_moves()
        if depth == 1:
            return len(moves)
        total = 0
        for m in moves:
            undo = self.play(m)
            total += self.perft(depth - 1)
            self.take_back(undo)
        return total


def random_position(rng):
    """A FEN with both kings, a few rooks each, and now and then a queen or
    bishop, placed so that castling is often nearly possible."""
    while True:
        board = {}

        def free(s):
            return s not in board

        ok = True
        for white in (True, False):
            rank = 0 if white else 7
            if rng.random() < 0.85:
                kf = 4 if rng.random() < 0.4 else rng.randrange(8)
                k = (kf, rank)
            else:
                k = (rng.randrange(8), rng.randrange(8))
            if not free(k):
                ok = False
                break
            board[k] = "K" if white else "k"
            for _ in range(rng.randint(1, 3)):
                if rng.random() < 0.8:
                    f = rng.choice((0, 7)) if rng.random() < 0.5 else rng.randrange(8)
                    s = (f, rank)
                else:
                    s = (rng.randrange(8), rng.randrange(8))
                if free(s):
                    board[s] = "R" if white else "r"
        if not ok:
            continue
        # Enemy sliders, often on the other side's first rank where they can
        # lurk behind a castling rook.
        for white in (True, False):
            for _ in range(rng.choice((0, 0, 1, 1, 2))):
                letter = rng.choice("RRQB")
                rank = 7 if white else 0
                if rng.random() < 0.6:
                    s = (rng.choice((0, 1, 6, 7)), rank)
                else:
                    s = (rng.randrange(8), rng.randrange(8))
                if free(s):
                    board[s] = letter if white else letter.lower()
        rows = []
        for r in range(7, -1, -1):
            row, run = "", 0
            for f in range(8):
                p = board.get((f, r))
                if p:
                    row += (str(run) if run else "") + p
                    run = 0
                else:
                    run += 1
            rows.append(row + (str(run) if run else ""))
        # Mostly letters that name a rook present (as a file or as K/Q), with
        # some that name nothing.
        letters = ""
        for _ in range(rng.randint(0, 4)):
            rooks = [(f, p) for (f, r), p in board.items()
                     if p in "Rr" and r == (0 if p == "R" else 7)]
            if rooks and rng.random() < 0.75:
                f, p = rng.choice(rooks)
                letter = rng.choice(("KQ"[rng.random() < 0.5], "ABCDEFGH"[f]))
                letters += letter if p == "R" else letter.lower()
            else:
                letters += rng.choice("KQkqABCDEFGHabcdefgh")
        side = rng.choice("wb")
        fen = "/".join(rows) + " " + side + " " + (letters or "-") + " - 0 1"
        # Most positions keep a right in the Chess960 reading.
        if not Position(fen, True).rights and rng.random() < 0.8:
            continue
        pos = Position(fen, True)
        kw, kb = pos.king(True), pos.king(False)
        if abs(kw - kb) in (1, 9, 10, 11):
            continue
        # The side that just moved may not be in check.
        if pos.attacked(pos.king(not pos.white), pos.white):
            continue
        return fen


def main(argv):
    if len(argv) >= 2 and argv[1] == "--check":
        max_depth = int(argv[3])
        failures = 0
        for line in open(argv[2]):
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.strip().split(";")
            chess960 = "960" in [f.strip() for f in fields]
            for f in fields[1:]:
                f = f.strip()
                if f.startswith("D") and int(f.split()[0][1:]) <= max_depth:
                    depth, nodes = int(f.split()[0][1:]), int(f.split()[1])
                    got = Position(fields[0].strip(), chess960).perft(depth)
                    if got != nodes:
                        failures += 1
                        print(f"{fields[0].strip()} depth {depth}: {got}, suite says {nodes}")
        print("failures:", failures)
        return 1 if failures else 0

    rng = random.Random(13)
    print("# Castling rights from random king and rook placements with random")
    print("# castling letters, perft 3 read as standard chess and (;960) as")
    print("# Chess960. Made by castling_perft.py beside this file; see there for")
    print("# how the letters are read.")
    fens = ["Rr4k1/8/r7/2K5/8/8/8/8 b b - 0 11",
            "4r3/3k4/8/8/8/8/6PP/qR1K1R2 w FB - 0 1"]
    while len(fens) < 2 + int(argv[1] if len(argv) > 1 else 150):
        fens.append(random_position(rng))
    for fen in fens:
        for chess960 in (False, True):
            nodes = Position(fen, chess960).perft(3)
            print(f"{fen} ;D3 {nodes}" + (" ;960" if chess960 else ""))
            sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
