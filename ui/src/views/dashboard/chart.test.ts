import { areaPath, chartPoints, linePath } from './chart'
import { chartEntries } from './derive'
import type { SyncHistory } from '../../types'

const coords = (values: number[]) => chartPoints(values).map(({ x, y }) => [x, y])

describe('trend chart geometry', () => {
  it('puts a single entry at the left edge and draws a triangle', () => {
    const points = chartPoints([3])
    expect(points).toEqual([{ x: 0, y: 80 - (3 / 5) * 64 - 8, value: 3 }])
    expect(areaPath(points)).toBe(`M 0 80 L 0 ${points[0].y} L 320 80 Z`)
    expect(linePath(points)).toBe(`M 0 ${points[0].y}`)
  })

  it('spreads three entries over the width, the greatest at the top', () => {
    expect(coords([0, 5, 10])).toEqual([
      [0, 72],
      [160, 40],
      [320, 8],
    ])
  })

  it('keeps a scale of at least five for small values', () => {
    expect(coords([0, 0, 0, 0, 0])).toEqual([
      [0, 72],
      [80, 72],
      [160, 72],
      [240, 72],
      [320, 72],
    ])
    const ys = coords([1, 2, 3, 4, 5]).map(([, y]) => y)
    ;[59.2, 46.4, 33.6, 20.8, 8].forEach((y, i) => expect(ys[i]).toBeCloseTo(y, 9))
  })

  it('scales to the greatest of five entries', () => {
    expect(coords([20, 0, 40, 10, 30])).toEqual([
      [0, 40],
      [80, 72],
      [160, 8],
      [240, 56],
      [320, 24],
    ])
  })

  it('draws the five newest history rows, oldest first', () => {
    const history = Array.from({ length: 7 }, (_, i): SyncHistory => ({
      id: 7 - i,
      sync_time: '',
      status: 'success',
      records_found: 7 - i,
      error_message: null,
    }))
    expect(chartEntries(history).map((e) => e.id)).toEqual([3, 4, 5, 6, 7])
  })
})
