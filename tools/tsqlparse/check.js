// Reads statements from a JSON array (file named by the first argument, or standard input)
// and parses each with the Transact-SQL grammar. Writes a JSON array of results in the same
// order: null when the statement parses, the parser's message when it does not.
'use strict';
const fs = require('fs');
const { Parser } = require('node-sql-parser');

const input = fs.readFileSync(process.argv[2] || 0, 'utf8');
const statements = JSON.parse(input);
const parser = new Parser();
const results = statements.map((sql) => {
  try {
    parser.astify(sql, { database: 'TransactSQL' });
    return null;
  } catch (e) {
    return String(e.message || e).split('\n')[0];
  }
});
process.stdout.write(JSON.stringify(results));
