/** Game review: every position of a game searched, every move judged. */

/** Any UCI engine: lines in through send(), lines out through onLine. */
export interface UciEngine {
  send(line: string): void;
  onLine: ((line: string) => void) | null;
}

export interface Score { kind: 'cp' | 'mate'; value: number }

/** A game to review: its start position and moves. */
export interface ReviewGame {
  headers: Map<string, string>;
  fen: string;
  chess960: boolean;
  moves: { san: string; uci: string }[];
  name?: string;
}

export interface ReviewedMove {
  ply: number;
  moveNumber: number;
  color: 'white' | 'black';
  san: string;
  uci: string;
  /** The score after the move, from White's side. */
  score: Score;
  /** White's expected score after the move (0 to 1). */
  expectedWhite: number;
  /** The expected score the side that moved gave away (0 to 1). */
  loss: number;
  mark: 'inaccuracy' | 'mistake' | 'blunder' | null;
  glyph: '' | '?!' | '?' | '??';
  /** For a marked move: the engine's best line instead, in SAN, and its score. */
  best: { san: string; line: string[]; score: Score } | null;
  /** For a marked move: each engine line that begins with another move (two with MultiPV 2). */
  better: { san: string; line: string[]; score: Score }[];
}

export interface SideSummary { moves: number; averageLoss: number; inaccuracy: number; mistake: number; blunder: number }

export interface Review {
  game: ReviewGame;
  engine: string;
  limit: string;
  start: { score: Score; expectedWhite: number };
  moves: ReviewedMove[];
  summary: { white: SideSummary; black: SideSummary };
}

export interface ReviewOptions { depth?: number; movetime?: number; threads?: number; hash?: number; multipv?: 1 | 2 }

export const CLASSES: { name: 'blunder' | 'mistake' | 'inaccuracy'; drop: number; glyph: string; nag: number }[];
export const STANDARD_FEN: string;

export class ReviewInputError extends Error {
  gameNumber: number | null;
}

export class UciSession {
  constructor(engine: UciEngine);
  /** The engine's "id name". */
  name: string;
  start(): Promise<void>;
  ready(): Promise<void>;
  setOption(name: string, value: string | number): boolean;
  /** Fails the waits from now on (the engine has ended, say). */
  fail(error: Error): void;
  quit(): void;
}

/**
 * A Web Worker speaking one UCI line per message as an engine. Its final
 * message when the engine cannot go on fails `session` (or `engine.session`).
 */
export function workerEngine(worker: Worker, session?: UciSession | null): UciEngine & { session: UciSession | null };

/** Every game of a PGN text, checked; throws ReviewInputError naming the game and move. */
export function readGames(pgn: string): ReviewGame[];
/** A game from a FEN and moves in SAN or UCI. */
export function gameFromMoves(fen?: string, moves?: string[], options?: { chess960?: boolean; headers?: Map<string, string> }): ReviewGame;
export function reviewGame(session: UciSession, game: ReviewGame, options?: ReviewOptions,
  onProgress?: (position: number, positions: number) => void): Promise<Review>;
export function annotatedPgn(review: Review): string;
export function summaryText(summary: Review['summary']): string;
export function evalGraphSvg(review: Review, size?: { width?: number; height?: number }): string;
/** The side to move's expected score from a line's wdl, or the engine's model at a game ply. */
export function expectedScore(line: { score: Score; wdl?: number[] }, ply: number): number;
export function winRatePermille(cp: number, ply: number): number;
