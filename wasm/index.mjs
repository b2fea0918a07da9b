import engine from './dist/engine.js';
export const { createEngine } = engine;
export default engine;
