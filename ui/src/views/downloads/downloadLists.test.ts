import { describe, expect, it } from 'vitest'
import type { Recording } from '../../types'
import { interruptedLists } from './downloadLists'

const row = (id: string, download_status: string) => ({ id, download_status }) as Recording

describe('interrupted downloads', () => {
  it('lists every paused row before every failed one, each in list order', () => {
    const lists = interruptedLists([
      row('f1', 'failed'),
      row('p1', 'paused'),
      row('c1', 'completed'),
      row('f2', 'failed'),
      row('d1', 'downloading'),
      row('p2', 'paused'),
    ])
    expect(lists.rows.map((r) => r.id)).toEqual(['p1', 'p2', 'f1', 'f2'])
    expect([lists.paused.length, lists.failed.length]).toEqual([2, 2])
  })
})
