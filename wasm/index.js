'use strict';
module.exports = require('./dist/engine.js');
