#!/usr/bin/env python3
"""Maximum-likelihood ratings of every player in a set of games.

    tools/strength/fit.py GAMES... [--anchors ANCHORS.tsv] [--diff PLAYER1 PLAYER2 ...]

GAMES: PGN files (*.pgn or *.pgn.xz: the White, Black and Result tags) or tables of one
game a line, "white<TAB>black<TAB>result" (1-0, 0-1, 1/2-1/2; further columns
and lines starting with # are ignored); unfinished games are skipped, and so
are games that an engine's crash, hang or time forfeit ended. ANCHORS.tsv: "name<TAB>rating"
for the engines whose published ratings fix the scale. --diff X Y
prints the measured rating of Y minus that of X with its interval.

Model: logistic Elo, P(i beats j) = 1 / (1 + 10^((Rj - Ri) / 400)), a draw
counting as half a win and half a loss; the ratings maximise the likelihood
of all games at once (Newton's method), so every game of the chain and of the
ladder informs every rating. The scale is shifted so that the anchored
engines' mean rating equals the mean of their published ratings. Error bars
are 95 % intervals from the inverse of the information matrix: "+-" is the
rating's own interval relative to the anchors' mean, the pair intervals in
the second table are those of the differences, which do not depend on the
anchors.
"""
import lzma
import math
import re
import sys

K = math.log(10) / 400
RESULTS = {"1-0": 1.0, "0-1": 0.0, "1/2-1/2": 0.5}


def read_games(paths):
    games = []
    for path in paths:
        if path.endswith((".pgn", ".pgn.xz")):
            with (lzma.open if path.endswith(".xz") else open)(path, "rt") as f:
                text = f.read()
            for game in text.split("[Event ")[1:]:
                tags = dict(re.findall(r'\[(\w+) "(.*)"\]', game))
                # A crash, hang or time forfeit says nothing about the chess.
                if tags.get("Termination", "normal") not in ("normal", "adjudication"):
                    continue
                if tags.get("Result") in RESULTS:
                    games.append((tags["White"], tags["Black"], RESULTS[tags["Result"]]))
            continue
        with open(path) as f:
            for line in f:
                if not line.strip() or line.startswith("#"):
                    continue
                white, black, result = line.rstrip("\n").split("\t")[:3]
                games.append((white, black, RESULTS[result]))
    return games


def solve(a, b):
    """Solves a x = b by Gaussian elimination with partial pivoting."""
    n = len(b)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c and m[r][c]:
                f = m[r][c] / m[c][c]
                for k in range(c, n + 1):
                    m[r][k] -= f * m[c][k]
    return [m[i][n] / m[i][i] for i in range(n)]


def inverse(a):
    n = len(a)
    cols = [solve(a, [1.0 if i == j else 0.0 for i in range(n)]) for j in range(n)]
    return [[cols[j][i] for j in range(n)] for i in range(n)]


def fit(games):
    """Returns players, ratings (first player at 0) and their covariance."""
    players = sorted({p for g in games for p in g[:2]})
    index = {p: i for i, p in enumerate(players)}
    pairs = {}  # (i, j) -> [games, points of i]
    for white, black, score in games:
        i, j = index[white], index[black]
        key = (i, j) if i < j else (j, i)
        s = score if i < j else 1 - score
        entry = pairs.setdefault(key, [0, 0.0])
        entry[0] += 1
        entry[1] += s
    n = len(players)
    # Ratings are comparable only within a set of players linked by games.
    linked, todo = {0}, [0]
    while todo:
        k = todo.pop()
        for i, j in pairs:
            for a, b in ((i, j), (j, i)):
                if a == k and b not in linked:
                    linked.add(b)
                    todo.append(b)
    if len(linked) < n:
        apart = ", ".join(players[i] for i in range(n) if i not in linked)
        sys.exit(f"fit.py: no games link {players[0]} with {apart}")
    r = [0.0] * n
    for _ in range(100):
        grad = [0.0] * n
        hess = [[0.0] * n for _ in range(n)]
        for (i, j), (count, points) in pairs.items():
            p = 1 / (1 + math.exp(-K * (r[i] - r[j])))
            g = K * (points - count * p)
            h = K * K * count * p * (1 - p)
            grad[i] += g
            grad[j] -= g
            hess[i][i] += h
            hess[j][j] += h
            hess[i][j] -= h
            hess[j][i] -= h
        # Player 0 is held at 0: the likelihood sees only differences.
        step = solve([row[1:] for row in hess[1:]], grad[1:])
        # A player who won or lost every game has no finite rating: cap steps.
        step = [max(-200.0, min(200.0, s)) for s in step]
        for k, s in enumerate(step, start=1):
            r[k] += s
        if max(abs(s) for s in step) < 1e-6:
            break
    reduced = inverse([row[1:] for row in hess[1:]])
    cov = [[0.0] * n for _ in range(n)]
    for a in range(1, n):
        for b in range(1, n):
            cov[a][b] = reduced[a - 1][b - 1]
    return players, r, cov, pairs


def main(argv):
    anchors = {}
    paths = []
    diffs = []
    it = iter(argv)
    for arg in it:
        if arg == "--anchors":
            with open(next(it)) as f:
                for line in f:
                    if line.strip() and not line.startswith("#"):
                        name, rating = line.split("\t")[:2]
                        anchors[name] = float(rating)
        elif arg == "--diff":
            diffs.append((next(it), next(it)))
        else:
            paths.append(arg)
    games = read_games(paths)
    if not games:
        sys.exit("fit.py: no finished games")
    players, r, cov, pairs = fit(games)
    n = len(players)
    used = [i for i, p in enumerate(players) if p in anchors]
    # Shift: R' = R - mean(R over anchors) + mean(published); as a matrix A.
    w = [1.0 / len(used) if i in used else 0.0 for i in range(n)] if used else [0.0] * n
    shift = (sum(anchors[players[i]] for i in used) / len(used) if used else 0.0) - sum(
        w[i] * r[i] for i in range(n))
    a = [[(1.0 if i == j else 0.0) - w[j] for j in range(n)] for i in range(n)]
    ac = [[sum(a[i][k] * cov[k][j] for k in range(n)) for j in range(n)] for i in range(n)]
    cov2 = [[sum(ac[i][k] * a[j][k] for k in range(n)) for j in range(n)] for i in range(n)]
    games_of = [0] * n
    points_of = [0.0] * n
    for (i, j), (count, points) in pairs.items():
        games_of[i] += count
        games_of[j] += count
        points_of[i] += points
        points_of[j] += count - points
    print(f"# {len(games)} games, {n} players; logistic Elo, draws as halves")
    print("player\tgames\tscore\trating\t+-95%\tpublished")
    for i in sorted(range(n), key=lambda i: r[i]):
        err = 1.96 * math.sqrt(max(cov2[i][i], 0.0))
        pub = f"{anchors[players[i]]:.0f}" if players[i] in anchors else ""
        print(f"{players[i]}\t{games_of[i]}\t{points_of[i] / games_of[i]:.3f}\t"
              f"{r[i] + shift:.0f}\t{err:.0f}\t{pub}")
    print()
    print("pair\tgames\tpoints\tscore\tdifference\t+-95%")
    for (i, j), (count, points) in sorted(pairs.items(), key=lambda kv: (players[kv[0][0]],
                                                                            players[kv[0][1]])):
        var = cov[i][i] + cov[j][j] - 2 * cov[i][j]
        print(f"{players[i]}-{players[j]}\t{count}\t{points:g}\t{points / count:.3f}\t"
              f"{r[i] - r[j]:.0f}\t{1.96 * math.sqrt(max(var, 0.0)):.0f}")
    if diffs:
        print()
        print("difference\trating\t+-95%")
        index = {p: i for i, p in enumerate(players)}
        for x, y in diffs:
            if x not in index or y not in index:
                continue
            i, j = index[x], index[y]
            var = cov[i][i] + cov[j][j] - 2 * cov[i][j]
            print(f"{y}-{x}\t{r[j] - r[i]:.0f}\t{1.96 * math.sqrt(max(var, 0.0)):.0f}")
    return players, [x + shift for x in r], cov


if __name__ == "__main__":
    main(sys.argv[1:])
